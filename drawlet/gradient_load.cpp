// Loading a linear gradient into the drawing state's gradient record
// (drawlet_find_gradient): the element named by the id, the gradients its
// href chain names (loaded first, so that what a gradient states itself
// overrides what it inherits), then its own geometry, units, matrix and stops.
//
// The href chain is followed with a loop, not by recursion, and ends where it
// would return to a gradient already being loaded. A stop colour that is
// itself a url() reference starts a nested load while the outer one reads
// its stops; nested loads are bounded the same way.
//
// Every reference loads the whole chain again, so what a load gave is kept
// per document and reused by later references (to the same gradient, or to
// one whose chain reaches it): a document with long chains and many
// references stays linear in its size.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dom/document.h"
#include "dom/element.h"
#include "dom/nodelist.h"
#include "dom/string.h"
#include "drawlet/gradient.h"
#include "drawlet/handlers.h"
#include "drawlet/walk.h"
#include "memory/memory.h"

namespace {

// Nested loads (through stop colours that are url() references) deeper than
// this read as references to nothing. Every level is a different gradient,
// so without a bound the document would decide the depth of the machine stack.
constexpr unsigned kMaxNestedLoads = 16;

// The gradients whose loading is in progress, across nested loads: the
// elements of the href chain that are still to be applied (or being applied)
// at every level. A reference to one of them would start the chain again.
struct load_context {
    std::unordered_set<const void*> loading;
    unsigned depth = 0;
    // Nested loads started and allocations or DOM calls that failed while
    // this load ran: either makes its result depend on more than the document.
    unsigned impure = 0;
};

// The context of the outermost load in progress; null when none is.
thread_local load_context* active_context = nullptr;

// Notes a failed allocation or DOM call: the load goes on as well as it can,
// but its result is not kept.
void note_failure()
{
    if (active_context != nullptr)
        active_context->impure += 1;
}

// Notes a lack of memory that changes what the load gives (the gradient
// cannot be found, its chain followed or its stops listed): the state is
// marked, so that the handler that reads the paint reports
// drawlet_OUT_OF_MEMORY instead of drawing with a record the document does
// not state, and the load is not kept. A text whose private copy cannot be
// made is not such a case: the attribute is then read as absent.
void note_out_of_memory(drawlet_parse_state* state)
{
    state->out_of_memory = true;
    note_failure();
}

// Notes a DOM call that failed with `code`.
void note_dom_failure(dom_exception code, drawlet_parse_state* state)
{
    if (code == OUT_OF_MEMORY_ERR)
        note_out_of_memory(state);
    else
        note_failure();
}

// A C-style block freed at the end of a scope.
struct text_copy {
    char* text;
    explicit text_copy(char* t)
        : text(t)
    {
    }
    ~text_copy() { memory_free(text); }
    text_copy(const text_copy&) = delete;
    text_copy& operator=(const text_copy&) = delete;
};

// A private zero-terminated copy of the value's bytes (null when memory runs out).
char* copy_of(const DOMString* value)
{
    char* copy = drawlet_strndup(domstring_data(value), domstring_byte_length(value));
    if (copy == nullptr)
        note_failure();
    return copy;
}

// Replaces a text field of the record, releasing the old reference.
void replace_field(DOMString** field, DOMString* value)
{
    domstring_unref(*field);
    *field = value;
}

void reset_record(drawlet_parse_state* state)
{
    state->linear_gradient_stop_count = 0;
    DOMString* zero = state->names[drawlet_NAME_ZERO_PERCENT];
    DOMString* hundred = state->names[drawlet_NAME_HUNDRED_PERCENT];
    replace_field(&state->gradient_x1, domstring_ref(zero));
    replace_field(&state->gradient_y1, domstring_ref(zero));
    replace_field(&state->gradient_x2, domstring_ref(hundred));
    replace_field(&state->gradient_y2, domstring_ref(zero));
    state->gradient_user_space_on_use = false;
    state->gradient_transform = drawlet_matrix { 1, 0, 0, 1, 0, 0 };
    // The stop array is not cleared.
}

// The linearGradient element whose id is the `length` bytes at `id`, or an
// empty handle when there is none (or the lookup fails).
node_handle<dom_element> find_linear_gradient(const char* id, std::size_t length, drawlet_parse_state* state)
{
    if (state->document == nullptr)
        return {};
    domstring_handle id_string;
    if (dom_exception code = domstring_create_interned(id, length, id_string.out()); code != NO_ERR) {
        note_dom_failure(code, state);
        return {};
    }
    node_handle<dom_element> element;
    if (dom_exception code = state->document->getElementById(id_string.get(), element.out());
        code != NO_ERR) {
        note_dom_failure(code, state);
        return {};
    }
    if (!element)
        return {};
    domstring_handle name;
    if (dom_exception code = element->nodeName(name.out()); code != NO_ERR) {
        note_dom_failure(code, state);
        return {};
    }
    if (!domstring_isequal(name.get(), state->names[drawlet_NAME_LINEAR_GRADIENT]))
        return {};
    return element;
}

// The value of the element's attribute `name` (from the state's names), or
// an empty handle when it is missing or cannot be read.
domstring_handle attribute(dom_element* element, drawlet_name_index name, drawlet_parse_state* state)
{
    domstring_handle value;
    if (dom_exception code = element->getAttribute(state->names[name], value.out()); code != NO_ERR) {
        note_dom_failure(code, state);
        value.reset();
    }
    return value;
}

// The element that the gradient's plain href ("#id") names, when it is a
// linear gradient; empty otherwise. An xlink:href is stored in the XLink
// namespace and is not found by the plain name.
node_handle<dom_element> href_target(dom_element* element, drawlet_parse_state* state)
{
    domstring_handle href = attribute(element, drawlet_NAME_HREF, state);
    if (!href || domstring_byte_length(href.get()) == 0 || domstring_data(href.get())[0] != '#')
        return {};
    // The id is the bytes after the "#", up to a NUL byte if there is one.
    text_copy id(drawlet_strndup(domstring_data(href.get()) + 1, domstring_byte_length(href.get()) - 1));
    if (id.text == nullptr) {
        note_failure();
        return {};
    }
    return find_linear_gradient(id.text, std::strlen(id.text), state);
}

// A stop's offset: the text's leading characters from "0123456789+-." are
// the number (converted with atof); nothing after them gives the number,
// "%" gives it divided by 100, anything else gives no offset. The result is
// held within 0..1.
bool stop_offset(dom_element* stop, drawlet_parse_state* state, float* offset)
{
    domstring_handle value = attribute(stop, drawlet_NAME_OFFSET, state);
    if (!value)
        return false;
    text_copy text(copy_of(value.get()));
    if (text.text == nullptr)
        return false;
    std::size_t prefix = std::strspn(text.text, "0123456789+-.");
    float n = static_cast<float>(std::atof(text.text));
    if (text.text[prefix] == '%')
        n = n / 100.0f;
    else if (text.text[prefix] != '\0')
        return false;
    if (n < 0.0f)
        n = 0.0f;
    if (n > 1.0f)
        n = 1.0f;
    *offset = n;
    return true;
}

// Reads the colour text of `length` bytes at `text` into `*colour`. A
// url() reference in a stop colour starts a nested load (or would, had its
// copy been made), so the outer load is not kept.
void read_colour(const char* text, std::size_t length, drawlet_colour* colour, drawlet_parse_state* state)
{
    text_copy copy(drawlet_strndup(text, length));
    if (copy.text == nullptr) {
        note_failure();
        return;
    }
    if (std::strncmp(copy.text, "url(", 4) == 0)
        note_failure();
    drawlet_parse_colour(copy.text, colour, state);
}

// A stop's colour: its stop-color attribute, then the stop-color declaration
// of its style, which overrides it (the value after the colon and any
// spaces, up to ";" or a space). drawlet_TRANSPARENT when neither gives one.
drawlet_colour stop_colour(dom_element* stop, drawlet_parse_state* state)
{
    drawlet_colour colour = drawlet_TRANSPARENT;
    if (domstring_handle value = attribute(stop, drawlet_NAME_STOP_COLOR, state))
        read_colour(domstring_data(value.get()), domstring_byte_length(value.get()), &colour, state);
    domstring_handle style = attribute(stop, drawlet_NAME_STYLE, state);
    if (!style)
        return colour;
    text_copy text(copy_of(style.get()));
    if (text.text == nullptr)
        return colour;
    const char* declaration = std::strstr(text.text, "stop-color:");
    if (declaration == nullptr)
        return colour;
    const char* start = declaration + std::strlen("stop-color:");
    while (*start == ' ')
        ++start;
    read_colour(start, std::strcspn(start, "; "), &colour, state);
    return colour;
}

// Reads up to drawlet_MAX_STOPS usable stops, in document order, into the
// record; when none is usable the count stays as it was (inherited).
void load_stops(dom_element* gradient, drawlet_parse_state* state)
{
    nodelist_handle list;
    if (dom_exception code = gradient->getElementsByTagName(state->names[drawlet_NAME_STOP], list.out());
        code != NO_ERR || !list) {
        note_dom_failure(code, state);
        return;
    }
    std::uint32_t length = 0;
    if (dom_exception code = list->length(&length); code != NO_ERR) {
        note_dom_failure(code, state);
        return;
    }
    std::uint32_t k = 0;
    for (std::uint32_t index = 0; index < length && k < drawlet_MAX_STOPS; ++index) {
        node_handle<node_record> item;
        if (dom_exception code = list->item(index, item.out()); code != NO_ERR) {
            note_dom_failure(code, state);
            continue;
        }
        if (!item || item->type != ELEMENT_NODE)
            continue;
        auto* stop = static_cast<dom_element*>(item.get());
        float offset = 0.0f;
        bool has_offset = stop_offset(stop, state, &offset);
        drawlet_colour colour = stop_colour(stop, state);
        if (has_offset && colour != drawlet_TRANSPARENT) {
            state->gradient_stops[k].offset = offset;
            state->gradient_stops[k].colour = colour;
            k += 1;
        }
    }
    if (k > 0)
        state->linear_gradient_stop_count = k;
}

// Applies what the gradient states itself: x1, y1, x2, y2, gradientUnits,
// gradientTransform (replacing the inherited matrix), then its stops.
void apply_gradient(dom_element* gradient, drawlet_parse_state* state)
{
    static constexpr struct {
        drawlet_name_index name;
        DOMString* drawlet_parse_state::*field;
    } texts[] = {
        { drawlet_NAME_X1, &drawlet_parse_state::gradient_x1 },
        { drawlet_NAME_Y1, &drawlet_parse_state::gradient_y1 },
        { drawlet_NAME_X2, &drawlet_parse_state::gradient_x2 },
        { drawlet_NAME_Y2, &drawlet_parse_state::gradient_y2 },
    };
    for (const auto& t : texts) {
        if (domstring_handle value = attribute(gradient, t.name, state))
            replace_field(&(state->*t.field), value.release());
    }
    if (domstring_handle units = attribute(gradient, drawlet_NAME_GRADIENT_UNITS, state))
        state->gradient_user_space_on_use
            = domstring_isequal(units.get(), state->names[drawlet_NAME_USER_SPACE_ON_USE]);
    if (domstring_handle transform = attribute(gradient, drawlet_NAME_GRADIENT_TRANSFORM, state)) {
        text_copy text(copy_of(transform.get()));
        // Without the copy this gradient's stops are not read either. The
        // gradient would lose its own stops (and with them, perhaps, all its
        // paint) without a word, unlike an attribute read as absent, so this
        // one is reported.
        if (text.text == nullptr) {
            note_out_of_memory(state);
            return;
        }
        drawlet_matrix m { 1, 0, 0, 1, 0, 0 };
        drawlet_parse_transform(text.text, &m.a, &m.b, &m.c, &m.d, &m.e, &m.f);
        state->gradient_transform = m;
    }
    load_stops(gradient, state);
}

// What loading one gradient as the start of a chain gave, kept so that
// every later reference to it costs a copy instead of a walk of its chain.
struct memo_entry {
    std::uint32_t stop_count = 0;
    drawlet_gradient_stop stops[drawlet_MAX_STOPS] {};
    DOMString* x1 = nullptr; // counted
    DOMString* y1 = nullptr;
    DOMString* x2 = nullptr;
    DOMString* y2 = nullptr;
    bool user_space_on_use = false;
    drawlet_matrix transform {};
    // The gradient at which the chain was cut because it was already on it,
    // or null when the chain ended without a cycle.
    const void* cut = nullptr;

    memo_entry() = default;
    memo_entry(const memo_entry&) = delete;
    memo_entry& operator=(const memo_entry&) = delete;
    ~memo_entry()
    {
        for (DOMString* text : { x1, y1, x2, y2 })
            domstring_unref(text);
    }
};

// The loads of one document, valid while its modification count is the one
// they were made at. Kept as user data of the document, which frees it when
// the document goes (NODE_DELETED).
//
// Only loads that started no nested load are kept: those depend on the
// document alone. A kept load can stand for the rest of another chain that
// reaches its gradient unless that gradient lies on a cycle (its chain was
// cut at itself), where the cut would fall elsewhere.
struct gradient_memo {
    std::uint64_t stamp = 0;
    std::unordered_map<const void*, std::unique_ptr<memo_entry>> loads;
};

void forget_memo(dom_user_data_operation operation, DOMString*, void* data, node_record*, node_record*)
{
    if (operation == NODE_DELETED)
        delete static_cast<gradient_memo*>(data);
}

// The document's memo (created on first use, emptied when the document has
// changed since), or null when it cannot be kept.
gradient_memo* memo_of(const drawlet_parse_state* state)
{
    dom_document* document = state->document;
    DOMString* key = state->names[drawlet_NAME_LINEAR_GRADIENT];
    void* data = nullptr;
    if (document->getUserData(key, &data) != NO_ERR)
        return nullptr;
    auto* memo = static_cast<gradient_memo*>(data);
    if (memo == nullptr) {
        memo = new (std::nothrow) gradient_memo();
        if (memo == nullptr)
            return nullptr;
        void* previous = nullptr;
        if (document->setUserData(key, memo, forget_memo, &previous) != NO_ERR) {
            delete memo;
            return nullptr;
        }
        memo->stamp = document->modification_count;
    }
    if (memo->stamp != document->modification_count) {
        memo->loads.clear();
        memo->stamp = document->modification_count;
    }
    return memo;
}

void record_from_memo(const memo_entry& entry, drawlet_parse_state* state)
{
    // Only the counted stops: a load leaves the rest of the array as it was
    // (and with no stop at all, the whole array), and so does its copy.
    state->linear_gradient_stop_count = entry.stop_count;
    for (unsigned i = 0; i < entry.stop_count && i < drawlet_MAX_STOPS; ++i)
        state->gradient_stops[i] = entry.stops[i];
    replace_field(&state->gradient_x1, domstring_ref(entry.x1));
    replace_field(&state->gradient_y1, domstring_ref(entry.y1));
    replace_field(&state->gradient_x2, domstring_ref(entry.x2));
    replace_field(&state->gradient_y2, domstring_ref(entry.y2));
    state->gradient_user_space_on_use = entry.user_space_on_use;
    state->gradient_transform = entry.transform;
}

// Keeps the record as the load of `gradient` (nothing when memory runs out).
void remember(gradient_memo* memo, const void* gradient, const void* cut, const drawlet_parse_state* state)
{
    try {
        auto entry = std::make_unique<memo_entry>();
        entry->stop_count = state->linear_gradient_stop_count;
        for (unsigned i = 0; i < drawlet_MAX_STOPS; ++i)
            entry->stops[i] = state->gradient_stops[i];
        entry->x1 = domstring_ref(state->gradient_x1);
        entry->y1 = domstring_ref(state->gradient_y1);
        entry->x2 = domstring_ref(state->gradient_x2);
        entry->y2 = domstring_ref(state->gradient_y2);
        entry->user_space_on_use = state->gradient_user_space_on_use;
        entry->transform = state->gradient_transform;
        entry->cut = cut;
        memo->loads[gradient] = std::move(entry);
    } catch (const std::bad_alloc&) {
    }
}

// Loads the gradient `first` and its href chain into the reset record.
// `memo` is the document's memo for a load that is not nested, else null.
void load_chain(
    node_handle<dom_element> first, load_context& context, gradient_memo* memo, drawlet_parse_state* state)
{
    // The chain from `first` along its hrefs, ending before a gradient that
    // is already on it or being loaded further out: a cycle is cut at the
    // reference that closes it, so a chain without one is followed whole.
    // It also ends at a gradient whose load is kept and may stand for the
    // rest of the chain.
    std::vector<node_handle<dom_element>> chain;
    std::size_t inserted = 0;
    const memo_entry* rest = nullptr;
    const void* cut = nullptr;
    try {
        chain.push_back(std::move(first));
        context.loading.insert(chain.back().get());
        inserted = 1;
        for (;;) {
            if (memo != nullptr) {
                auto kept = memo->loads.find(chain.back().get());
                if (kept != memo->loads.end()
                    && (chain.size() == 1 || kept->second->cut != chain.back().get())) {
                    rest = kept->second.get();
                    cut = rest->cut;
                    context.loading.erase(chain.back().get());
                    chain.pop_back();
                    inserted -= 1;
                    break;
                }
            }
            node_handle<dom_element> next = href_target(chain.back().get(), state);
            if (!next)
                break;
            if (context.loading.count(next.get()) != 0) {
                cut = next.get();
                break;
            }
            chain.push_back(std::move(next));
            context.loading.insert(chain.back().get());
            inserted += 1;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the chain ends where it got to, the load is
        // reported and not kept.
        if (inserted < chain.size())
            chain.pop_back();
        note_out_of_memory(state);
    }
    if (rest != nullptr)
        record_from_memo(*rest, state);

    // The last gradient of the chain is loaded first; each one is no longer
    // "being loaded" once it has been applied, as when the chain unwinds.
    // The record after each one is that gradient's own load when no nested
    // load has run so far and the chain is not cut further in than it.
    bool keep = memo != nullptr && context.impure == 0 && (cut == nullptr || rest != nullptr);
    while (!chain.empty()) {
        dom_element* gradient = chain.back().get();
        apply_gradient(gradient, state);
        if (memo != nullptr && gradient == cut)
            keep = true;
        if (context.impure != 0)
            keep = false;
        if (keep)
            remember(memo, gradient, cut, state);
        context.loading.erase(gradient);
        chain.pop_back();
    }
}

} // namespace

void drawlet_find_gradient(const char* id, drawlet_parse_state* state)
{
    reset_record(state);

    load_context outermost;
    load_context* context = active_context != nullptr ? active_context : &outermost;
    if (context != &outermost)
        context->impure += 1;
    if (context->depth >= kMaxNestedLoads)
        return;
    node_handle<dom_element> element = find_linear_gradient(id, std::strlen(id), state);
    // A reference back to a gradient being loaded (a stop colour naming its
    // own gradient, or one further out) reads as a reference to nothing.
    if (!element || context->loading.count(element.get()) != 0)
        return;
    gradient_memo* memo = context == &outermost ? memo_of(state) : nullptr;

    // Entered for the duration of the load, left on every way out.
    struct entered {
        load_context* context;
        load_context* saved;
        explicit entered(load_context* c)
            : context(c)
            , saved(active_context)
        {
            active_context = context;
            context->depth += 1;
        }
        ~entered()
        {
            context->depth -= 1;
            active_context = saved;
        }
        entered(const entered&) = delete;
        entered& operator=(const entered&) = delete;
    } scope(context);
    load_chain(std::move(element), *context, memo, state);
}
