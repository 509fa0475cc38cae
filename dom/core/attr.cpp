// The Attr node kind: values held as Text children, typed values, cloning.
#include "dom/attr.h"

#include <utility>

#include "dom/characterdata.h"
#include "dom/core/node_factory.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/events/mutation_events.h"

// Gives an attribute node two ways to hold its value: as text in Text children, or as one integer,
// short or boolean kept in the node itself. value_kind_ records which one is in force; the first
// value fixes it, and setters and typed getters of another kind then fail with
// VALUE_KIND_MISMATCH_ERR. Text is set in two phases, prepare_value for everything that can fail
// and commit_value for the swap, while the typed setters store first and then announce through
// typed_value_changed. Namespace questions are passed on to the owning element, which is the
// node's parent.
dom_exception dom_attr::create(dom_document* document, DOMString* attr_name, DOMString* namespace_name,
    DOMString* attr_prefix, bool is_specified, dom_attr** result)
{
    dom_attr* attr = nullptr;
    // A null document is accepted here; the factory then gets a null pool as well.
    const dom_exception code = node_factory::create(document != nullptr ? document->node_pool_ : nullptr,
        document, ATTRIBUTE_NODE, attr_name, nullptr, namespace_name, attr_prefix, &attr);
    if (code != NO_ERR)
        return code;
    // Reached only once the node exists, so after a failure *result is still what the caller left
    // in it.
    attr->specified_ = is_specified;
    *result = attr;
    return NO_ERR;
}

dom_exception dom_attr::copy(node_record** result)
{
    dom_attr* attr = nullptr;
    // The factory makes the new node; the lines below add the state that belongs to Attr alone.
    // Text children are not handled here.
    const dom_exception code = node_factory::copy(*this, &attr);
    if (code != NO_ERR)
        return code;
    attr->specified_ = specified_;
    attr->is_id_ = is_id_;
    attr->value_kind_ = value_kind_;
    attr->typed_ = typed_;
    *result = attr;
    return NO_ERR;
}

// --- Attr slots ---------------------------------------------------------------------

dom_exception dom_attr::getName(DOMString** result)
{
    return nodeName(result);
}

dom_exception dom_attr::specified(bool* result)
{
    *result = specified_;
    return NO_ERR;
}

dom_exception dom_attr::getValue(DOMString** result)
{
    // The usual case: the single Text child setValue made; no copy.
    if (first_child != nullptr && first_child == last_child && first_child->type == TEXT_NODE
        && first_child->value != nullptr) {
        if (value_kind_ == DOM_ATTR_UNSET)
            value_kind_ = DOM_ATTR_STRING;
        *result = domstring_ref(first_child->value);
        return NO_ERR;
    }
    // Children added without setValue also settle the kind as string, so merely reading such a
    // value makes later typed setters fail.
    if (value_kind_ == DOM_ATTR_UNSET && first_child != nullptr)
        value_kind_ = DOM_ATTR_STRING;
    // The document's interned empty string stands for a new empty text: it is
    // immutable and equal to one, and costs no allocation.
    domstring_handle text = domstring_handle::ref(owner != nullptr ? owner->empty_name : nullptr);
    if (!text) {
        const dom_exception code = domstring_create(nullptr, 0, text.out());
        if (code != NO_ERR)
            return code;
    }
    // Joins the Text children in order: "ab" and "cd" take text from "" to "ab" to "abcd". With an
    // integer, short or boolean kind the loop is skipped and the result is the empty text, not the
    // number in digits.
    if (value_kind_ == DOM_ATTR_STRING) {
        for (node_record* child = first_child; child != nullptr; child = child->next) {
            if (child->type == ENTITY_REFERENCE_NODE) {
                DOMString* representation = nullptr;
                const dom_exception code
                    = static_cast<dom_entity_reference*>(child)->get_textual_representation(&representation);
                domstring_unref(representation);
                return code != NO_ERR ? code : NOT_SUPPORTED_ERR;
            }
            if (child->type != TEXT_NODE || child->value == nullptr)
                continue;
            domstring_handle longer;
            const dom_exception code = domstring_concat(text.get(), child->value, longer.out());
            if (code != NO_ERR)
                return code;
            text = std::move(longer);
        }
    }
    *result = text.release();
    return NO_ERR;
}

// Does the part of setting a text value that can fail, leaving the present children and flags
// alone. On success the caller holds the new Text's creation reference and hands it to
// commit_value.
dom_exception dom_attr::prepare_value(DOMString* new_value, dom_text** text)
{
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    if (value_kind_ != DOM_ATTR_UNSET && value_kind_ != DOM_ATTR_STRING)
        return VALUE_KIND_MISMATCH_ERR;
    domstring_handle stored;
    if (parent != nullptr) {
        // An attached Attr lets its element see the value first; the Text is made from what the
        // hook puts in stored, which need not be new_value.
        const dom_exception code
            = static_cast<dom_element*>(parent)->attributeValueHook(name, new_value, stored.out());
        if (code != NO_ERR)
            return code;
    } else {
        stored = domstring_handle::ref(new_value);
    }
    return owner->createTextNode(stored.get(), text);
}

// Cannot fail, so a value prepared successfully is always installed whole. It takes over the
// caller's reference to text.
void dom_attr::commit_value(dom_text* text) noexcept
{
    node_record* child = first_child;
    // The list is emptied before the old children are let go, so the Attr never points at a child
    // that may already be destroyed.
    first_child = last_child = nullptr;
    while (child != nullptr) {
        // Read before the links are cleared and before try_destroy, after which child may no
        // longer exist.
        node_record* following = child->next;
        child->parent = nullptr;
        child->previous = child->next = nullptr;
        child->try_destroy();
        child = following;
    }
    text->parent = this;
    first_child = last_child = text;
    // The Attr now keeps the Text alive: the creation reference goes, and
    // with a parent it stays in place at count 0.
    node_unref(text);
    node_pending_unlink(text);
    value_kind_ = DOM_ATTR_STRING;
    specified_ = true;
    // Only the document is told here; unlike the typed setters, this function fires no mutation
    // event itself.
    document_note_change(owner);
}

dom_exception dom_attr::setValue(DOMString* new_value)
{
    dom_text* text = nullptr;
    const dom_exception code = prepare_value(new_value, &text);
    if (code != NO_ERR)
        return code;
    commit_value(text);
    return NO_ERR;
}

dom_exception dom_attr::ownerElement(dom_element** result)
{
    *result = node_ref(static_cast<dom_element*>(parent));
    return NO_ERR;
}

dom_exception dom_attr::schemaTypeInfo(void** result)
{
    *result = nullptr; // no schema type information is kept
    return NOT_SUPPORTED_ERR;
}

dom_exception dom_attr::isId(bool* result)
{
    *result = is_id_;
    return NO_ERR;
}

void dom_attr::set_is_id(bool is_id) noexcept
{
    // Setting the flag to the value it already has does not count as a change to the document.
    if (is_id_ != is_id)
        document_note_change(owner);
    is_id_ = is_id;
}

// --- Node slots replaced --------------------------------------------------------------

dom_exception dom_attr::nodeValue(DOMString** result)
{
    return getValue(result);
}

dom_exception dom_attr::cloneNode(bool, node_record** result)
{
    node_record* clone = nullptr;
    // The caller's depth flag is ignored and the copy is always deep, because a text value lives
    // in the children and a shallow clone would lose it.
    const dom_exception code = node_record::cloneNode(true, &clone);
    if (code != NO_ERR)
        return code;
    // A clone counts as specified even when its source does not.
    static_cast<dom_attr*>(clone)->specified_ = true;
    *result = clone;
    return NO_ERR;
}

dom_exception dom_attr::lookupPrefix(DOMString* namespace_name, DOMString** result)
{
    // A detached Attr has no element to ask, so the answer is null with NO_ERR rather than an
    // error.
    if (parent == nullptr) {
        *result = nullptr;
        return NO_ERR;
    }
    // The owner element stays referenced while it answers.
    node_handle<node_record> element = node_handle<node_record>::ref(parent);
    return element->lookupPrefix(namespace_name, result);
}

dom_exception dom_attr::isDefaultNamespace(DOMString* namespace_name, bool* result)
{
    if (parent == nullptr) {
        *result = false;
        return NO_ERR;
    }
    node_handle<node_record> element = node_handle<node_record>::ref(parent);
    return element->isDefaultNamespace(namespace_name, result);
}

dom_exception dom_attr::lookupNamespaceURI(DOMString* lookup_prefix, DOMString** result)
{
    if (parent == nullptr) {
        *result = nullptr;
        return NO_ERR;
    }
    node_handle<node_record> element = node_handle<node_record>::ref(parent);
    return element->lookupNamespaceURI(lookup_prefix, result);
}

// --- Typed values ------------------------------------------------------------------------

dom_exception dom_attr::typed_value_changed()
{
    // The document learns of the change even for a detached Attr; the events below need an owner
    // element.
    document_note_change(owner);
    if (parent == nullptr)
        return NO_ERR;
    bool unused = true;
    // The value is already stored by now. An error from either event reaches the setter's caller
    // without undoing it, and an error here also skips the subtree event.
    dom_exception code = fire_attr_changed(
        owner, parent, nullptr, nullptr, this, nullptr, DOM_MUTATION_MODIFICATION, &unused);
    if (code != NO_ERR)
        return code;
    code = fire_subtree_changed(owner, this, &unused);
    return code;
}

dom_exception dom_attr::setIntegerValue(std::int32_t new_value)
{
    // A first value skips the equality test, so setting 0 on an unset Attr is still stored and
    // announced. Once the kind is integer, setting 5 over 5 returns early with no change noted and
    // no event.
    if (value_kind_ == DOM_ATTR_UNSET)
        value_kind_ = DOM_ATTR_INTEGER;
    else if (value_kind_ != DOM_ATTR_INTEGER)
        return VALUE_KIND_MISMATCH_ERR;
    else if (typed_.integer == new_value)
        return NO_ERR;
    typed_.integer = new_value;
    return typed_value_changed();
}

dom_exception dom_attr::setShortValue(std::uint16_t new_value)
{
    if (value_kind_ == DOM_ATTR_UNSET)
        value_kind_ = DOM_ATTR_SHORT;
    else if (value_kind_ != DOM_ATTR_SHORT)
        return VALUE_KIND_MISMATCH_ERR;
    else if (typed_.short_value == new_value)
        return NO_ERR;
    typed_.short_value = new_value;
    return typed_value_changed();
}

dom_exception dom_attr::setBooleanValue(bool new_value)
{
    if (value_kind_ == DOM_ATTR_UNSET)
        value_kind_ = DOM_ATTR_BOOLEAN;
    else if (value_kind_ != DOM_ATTR_BOOLEAN)
        return VALUE_KIND_MISMATCH_ERR;
    else if (typed_.boolean == new_value)
        return NO_ERR;
    typed_.boolean = new_value;
    return typed_value_changed();
}

dom_exception dom_attr::getIntegerValue(std::int32_t* result) const
{
    // Kinds are not converted: an Attr holding a short or the text "7" fails here, and *result is
    // left untouched.
    if (value_kind_ != DOM_ATTR_INTEGER)
        return VALUE_KIND_MISMATCH_ERR;
    *result = typed_.integer;
    return NO_ERR;
}

dom_exception dom_attr::getShortValue(std::uint16_t* result) const
{
    if (value_kind_ != DOM_ATTR_SHORT)
        return VALUE_KIND_MISMATCH_ERR;
    *result = typed_.short_value;
    return NO_ERR;
}

dom_exception dom_attr::getBooleanValue(bool* result) const
{
    if (value_kind_ != DOM_ATTR_BOOLEAN)
        return VALUE_KIND_MISMATCH_ERR;
    *result = typed_.boolean;
    return NO_ERR;
}
