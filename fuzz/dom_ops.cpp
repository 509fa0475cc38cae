// Fuzz target: sequences of DOM tree and content operations on a document
// built from XML, so that reference counting, the pending list, attribute
// storage and character data are driven into orders no unit test wrote down.
//
// Input: a program length byte n, n operations of four bytes (opcode and
// three operands), then an XML document. The document's nodes (up to a
// limit) form the initial pool; operations pick nodes from the pool by
// operand, may add new nodes to it (created, cloned, split, navigated to) and
// may drop them, and may register listeners for the mutation events that
// run the next operation from inside the dispatch. Return codes are not
// checked (most combinations are refused); nothing may crash, and once the
// pool and the document are released every block must be freed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dom/characterdata.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/events.h"
#include "dom/node.h"
#include "dom/nodelist.h"
#include "dom/string.h"
#include "fuzz/fuzz_support.h"
#include "xml_builder/xml_builder.h"

namespace {

void ignore_message(xml_builder_msg_severity, void*, const char*, ...)
{
}

constexpr std::size_t pool_limit = 64;

// A few texts the operations use as names, values and data.
constexpr std::string_view texts[] = { "a", "b", "svg", "id", "x:y", "", "text", "\xC3\xA9t\xC3\xA9", "  ",
    "1 2 3", "<bad>", "class", "xmlns" };
constexpr std::size_t text_count = sizeof texts / sizeof texts[0];

// The mutation events a listener can be registered for.
constexpr std::string_view event_types[]
    = { "DOMNodeInserted", "DOMNodeRemoved", "DOMNodeInsertedIntoDocument", "DOMNodeRemovedFromDocument",
          "DOMAttrModified", "DOMCharacterDataModified", "DOMSubtreeModified" };
constexpr std::size_t event_type_count = sizeof event_types / sizeof event_types[0];

domstring_handle text_of(std::uint8_t selector)
{
    domstring_handle string;
    const std::string_view text = texts[selector % text_count];
    if (selector & 0x80)
        (void)domstring_create_interned(text.data(), text.size(), string.out());
    else
        (void)domstring_create(text.data(), text.size(), string.out());
    return string;
}

dom_node_type type_of(node_record* node)
{
    dom_node_type type = ELEMENT_NODE;
    (void)node->nodeType(&type);
    return type;
}

bool is_character_data(dom_node_type type)
{
    return type == TEXT_NODE || type == CDATA_SECTION_NODE || type == COMMENT_NODE;
}

// Runs the operations. Listeners it registers run the next operation of
// the program from inside the dispatch, so that the tree changes while an
// event is travelling through it.
class program {
public:
    program(dom_document* document, std::string_view operations)
        : document_(document)
        , operations_(operations)
    {
        pool_.push_back(node_handle<node_record>::ref(document));
        collect(document);
        (void)dom_event_listener::create(nullptr, on_event, this, &listener_);
    }
    ~program()
    {
        // Registrations may outlive the program (in nodes the document
        // still holds); their listener must not reach it any more.
        if (listener_ != nullptr)
            listener_->context = nullptr;
        dom_event_listener_unref(listener_);
    }
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    // Runs every operation in turn (listeners take some of them).
    void run_all()
    {
        while (next_ + 4 <= operations_.size())
            run_next();
    }

private:
    void run_next()
    {
        const auto* op = reinterpret_cast<const std::uint8_t*>(operations_.data() + next_);
        next_ += 4;
        run(op[0], op[1], op[2], op[3]);
    }

    static void on_event(dom_event* event, void* context)
    {
        auto* self = static_cast<program*>(context);
        if (self == nullptr || self->depth_ >= 4 || self->next_ + 4 > self->operations_.size())
            return;
        node_handle<node_record> target;
        (void)event->target(target.out());
        if (target && self->pool_.size() < pool_limit)
            self->pool_.push_back(std::move(target));
        ++self->depth_;
        self->run_next();
        --self->depth_;
    }

    void run(std::uint8_t op, std::uint8_t x, std::uint8_t y, std::uint8_t z)
    {
        // Counted for the operation: a listener may drop them from the pool.
        const node_handle<node_record> hold_a = node_handle<node_record>::ref(pick(x));
        const node_handle<node_record> hold_b = node_handle<node_record>::ref(pick(y));
        const node_handle<node_record> hold_c
            = node_handle<node_record>::ref((z & 1) ? pick(z >> 1) : nullptr);
        node_record* a = hold_a.get();
        node_record* b = hold_b.get();
        node_record* c = hold_c.get();
        node_handle<node_record> out;
        switch (op % 24) {
        case 0:
            (void)a->appendChild(b, out.out());
            break;
        case 1:
            (void)a->insertBefore(b, c, out.out());
            break;
        case 2:
            (void)a->removeChild(b, out.out());
            break;
        case 3:
            if (c != nullptr)
                (void)a->replaceChild(b, c, out.out());
            break;
        case 4:
            (void)a->cloneNode(z & 1, out.out());
            break;
        case 5:
            (void)a->normalize();
            break;
        case 6:
            (void)a->setTextContent(text_of(z).get());
            break;
        case 7: {
            dom_element* element = nullptr;
            (void)document_->createElement(text_of(z).get(), &element);
            out = node_handle<node_record>::adopt(element);
            break;
        }
        case 8: {
            dom_text* text = nullptr;
            (void)document_->createTextNode(text_of(z).get(), &text);
            out = node_handle<node_record>::adopt(text);
            break;
        }
        case 9:
            if (type_of(a) == ELEMENT_NODE)
                (void)static_cast<dom_element*>(a)->setAttribute(text_of(y).get(), text_of(z).get());
            break;
        case 10:
            if (type_of(a) == ELEMENT_NODE)
                (void)static_cast<dom_element*>(a)->removeAttribute(text_of(z).get());
            break;
        case 11:
            if (type_of(a) == TEXT_NODE || type_of(a) == CDATA_SECTION_NODE) {
                dom_text* tail = nullptr;
                (void)static_cast<dom_text*>(a)->splitText(static_cast<std::int8_t>(z), &tail);
                out = node_handle<node_record>::adopt(tail);
            }
            break;
        case 12:
            if (is_character_data(type_of(a))) {
                auto* data = static_cast<dom_characterdata*>(a);
                switch (y % 4) {
                case 0:
                    (void)data->appendData(text_of(z).get());
                    break;
                case 1:
                    (void)data->insertData(static_cast<std::int8_t>(z), text_of(z).get());
                    break;
                case 2:
                    (void)data->deleteData(static_cast<std::int8_t>(z), z % 5);
                    break;
                default: {
                    domstring_handle part;
                    (void)data->substringData(static_cast<std::int8_t>(z), z % 7, part.out());
                    break;
                }
                }
            }
            break;
        case 13: {
            domstring_handle content;
            (void)a->textContent(content.out());
            break;
        }
        case 14:
            (void)document_->importNode(a, z & 1, out.out());
            break;
        case 15:
            (void)document_->adoptNode(a, out.out());
            break;
        case 16: {
            dom_document_fragment* fragment = nullptr;
            (void)document_->createDocumentFragment(&fragment);
            out = node_handle<node_record>::adopt(fragment);
            break;
        }
        case 17: {
            bool equal = false;
            (void)a->isEqualNode(b, &equal);
            break;
        }
        case 18:
            if (type_of(a) == ELEMENT_NODE) {
                dom_nodelist* raw = nullptr;
                (void)static_cast<dom_element*>(a)->getElementsByTagName(text_of(z).get(), &raw);
                nodelist_handle list = nodelist_handle::adopt(raw);
                if (list) {
                    std::uint32_t length = 0;
                    (void)list->length(&length);
                    (void)list->item(y, out.out());
                }
            }
            break;
        case 19:
            switch (z % 4) {
            case 0:
                (void)a->parentNode(out.out());
                break;
            case 1:
                (void)a->firstChild(out.out());
                break;
            case 2:
                (void)a->nextSibling(out.out());
                break;
            default:
                (void)a->lastChild(out.out());
                break;
            }
            break;
        case 20:
            // Drop a node from the pool (never the document at slot 0).
            if (pool_.size() > 1)
                pool_.erase(pool_.begin() + 1 + x % (pool_.size() - 1));
            break;
        case 21: {
            dom_element* found = nullptr;
            (void)document_->getElementById(text_of(z).get(), &found);
            out = node_handle<node_record>::adopt(found);
            break;
        }
        case 22:
        case 23:
            if (listener_ != nullptr) {
                const std::string_view type = event_types[z % event_type_count];
                domstring_handle name;
                (void)domstring_create(type.data(), type.size(), name.out());
                if (op % 24 == 22)
                    (void)a->addEventListener(name.get(), listener_, y & 1);
                else
                    (void)a->removeEventListener(name.get(), listener_, y & 1);
            }
            break;
        }
        if (out && pool_.size() < pool_limit)
            pool_.push_back(std::move(out));
    }

    node_record* pick(std::uint8_t index) { return pool_[index % pool_.size()].get(); }

    // Adds the document's nodes in document order, without recursion.
    void collect(node_record* root)
    {
        node_handle<node_record> node;
        (void)root->firstChild(node.out());
        while (node && pool_.size() < pool_limit) {
            pool_.push_back(node);
            node_handle<node_record> next;
            (void)node->firstChild(next.out());
            while (!next && node) {
                (void)node->nextSibling(next.out());
                if (next)
                    break;
                node_handle<node_record> parent;
                (void)node->parentNode(parent.out());
                if (parent.get() == root)
                    parent.reset();
                node = std::move(parent);
            }
            node = std::move(next);
        }
    }

    dom_document* document_;
    std::string_view operations_;
    std::size_t next_ = 0; // offset of the next operation
    unsigned depth_ = 0; // listeners running inside one another
    dom_event_listener* listener_ = nullptr;
    std::vector<node_handle<node_record>> pool_;
};

void warm_up()
{
    dom_document* raw = nullptr;
    xml_builder* builder = xml_builder_create(nullptr, nullptr, ignore_message, nullptr, &raw);
    const char xml[] = "<a xmlns='urn:x' xmlns:p='urn:p' p:b='c' id='i'>t</a>";
    (void)xml_builder_parse_chunk(builder, xml, sizeof xml - 1);
    (void)xml_builder_complete(builder);
    xml_builder_destroy(builder);
    node_unref(raw);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool warmed = (warm_up(), true);
    (void)warmed;
    fuzz_leak_guard guard;

    fuzz_input input(data, size);
    const std::string_view operations = input.take(4 * std::size_t(input.byte()));
    const std::string_view xml = input.rest();

    dom_document* raw = nullptr;
    xml_builder* builder = xml_builder_create(nullptr, nullptr, ignore_message, nullptr, &raw);
    FUZZ_CHECK(builder != nullptr);
    node_handle<dom_document> document = node_handle<dom_document>::adopt(raw);
    (void)xml_builder_parse_chunk(builder, xml.data(), xml.size());
    (void)xml_builder_complete(builder);
    xml_builder_destroy(builder);

    {
        program steps(document.get(), operations);
        steps.run_all();
    }
    return 0;
}
