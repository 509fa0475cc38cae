// The changing attribute operations of the Element: set, setNode, remove,
// removeNode, with their mutation events.
//
// Every operation first checks, then allocates everything it may need (the
// Attr, its Text child, the class list), then links, and only then fires its
// events: an allocation failure leaves the element unchanged. A new
// attribute is linked into the ring before its events fire, so listeners
// see the element as it now is and cannot store a second attribute under the
// same key meanwhile; an event that fails takes the new attribute out again.
// Listeners may change the element while an event runs, so every Attr an
// operation works on is held by a reference across its events.
#include <utility>

#include "dom/attr.h"
#include "dom/characterdata.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/events/mutation_events.h"
#include "dom/names.h"

namespace {

// A class list made ahead of a change; freed unless it was installed.
struct prepared_class_list {
    interned_string** names = nullptr;
    std::uint32_t count = 0;

    prepared_class_list() = default;
    prepared_class_list(const prepared_class_list&) = delete;
    prepared_class_list& operator=(const prepared_class_list&) = delete;
    ~prepared_class_list() { class_list_free(names, count); }

    // Hands the list over; this holder becomes empty.
    std::pair<interned_string**, std::uint32_t> take() noexcept
    {
        return { std::exchange(names, nullptr), std::exchange(count, 0) };
    }
};

// Reads an Attr's value for an event; an Attr whose value cannot be read as
// text (NOT_SUPPORTED_ERR) reports none.
dom_exception read_value_for_event(dom_attr* attr, domstring_handle* value)
{
    const dom_exception code = attr->getValue(value->out());
    if (code == NOT_SUPPORTED_ERR) {
        value->reset();
        return NO_ERR;
    }
    return code;
}

} // namespace

// --- Adding and replacing -----------------------------------------------------------------

dom_exception dom_element::setAttribute(DOMString* attr_name, DOMString* value)
{
    // A name holding a colon is stored whole, without a namespace.
    return set_attribute_common(nullptr, attr_name, value);
}

dom_exception dom_element::setAttributeNS(
    DOMString* namespace_name, DOMString* qualified_name, DOMString* value)
{
    if (!dom_is_name(qualified_name))
        return INVALID_CHARACTER_ERR;
    dom_exception code = dom_namespace_check(qualified_name, namespace_name);
    if (code != NO_ERR)
        return code;
    // Only the local name is kept; the prefix only has to be allowed.
    const std::int32_t colon = domstring_index(qualified_name, ':');
    if (colon < 0)
        return set_attribute_common(namespace_name, qualified_name, value);
    if (namespace_name == nullptr)
        return NAMESPACE_ERR;
    domstring_handle local_name;
    code = domstring_substr(qualified_name, static_cast<std::uint32_t>(colon) + 1,
        domstring_length(qualified_name), local_name.out());
    if (code != NO_ERR)
        return code;
    return set_attribute_common(namespace_name, local_name.get(), value);
}

dom_exception dom_element::set_attribute_common(
    DOMString* namespace_name, DOMString* attr_name, DOMString* value)
{
    if (!dom_is_name(attr_name))
        return INVALID_CHARACTER_ERR;
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    dom_document* document = owner;
    bool unused = true;
    dom_exception code = NO_ERR;
    // A listener may release the element's last reference.
    const node_handle<dom_element> hold_self = node_handle<dom_element>::ref(this);

    if (dom_attr* found = find_attribute(namespace_name, attr_name)) {
        // Replacing the value: the entry keeps its place in the ring. The
        // events come first, the change after them.
        node_handle<dom_attr> attr = node_handle<dom_attr>::ref(found);
        domstring_handle previous;
        code = read_value_for_event(found, &previous);
        if (code != NO_ERR)
            return code;
        code = fire_attr_changed(
            document, this, previous.get(), value, found, attr_name, DOM_MUTATION_MODIFICATION, &unused);
        if (code != NO_ERR)
            return code;
        code = fire_subtree_changed(document, this, &unused);
        if (code != NO_ERR)
            return code;
        // The value goes to the Attr the events reported, and only while it
        // is still the one stored under the name: a listener may have
        // removed it, replaced it or given it to another element.
        if (find_attribute(namespace_name, attr_name) != found)
            return NOT_FOUND_ERR;
        dom_text* made = nullptr;
        code = found->prepare_value(value, &made);
        if (code != NO_ERR)
            return code;
        node_handle<dom_text> text = node_handle<dom_text>::adopt(made);
        prepared_class_list classes;
        const bool class_entry = is_class_key(found->entry.namespace_, found->name);
        if (class_entry) {
            code = class_list_build(made->value, &classes.names, &classes.count);
            if (code != NO_ERR)
                return code;
        }
        found->commit_value(text.release());
        if (class_entry) {
            auto [names, count] = classes.take();
            install_class_list(names, count);
        }
        return NO_ERR;
    }

    // A new attribute: the Attr and its Text child, then the class list.
    dom_attr* created = nullptr;
    code = dom_attr::create(document, attr_name, namespace_name, nullptr, true, &created);
    if (code != NO_ERR)
        return code;
    node_handle<dom_attr> attr = node_handle<dom_attr>::adopt(created);
    dom_text* made = nullptr;
    created->parent = this; // the value passes through this element's hook
    code = created->prepare_value(value, &made);
    created->parent = nullptr;
    if (code != NO_ERR)
        return code;
    node_handle<dom_text> text = node_handle<dom_text>::adopt(made);
    prepared_class_list classes;
    const bool class_entry = is_class_key(namespace_name, attr_name);
    if (class_entry) {
        code = class_list_build(made->value, &classes.names, &classes.count);
        if (code != NO_ERR)
            return code;
    }

    // Nothing fails from here to the events.
    created->commit_value(text.release());
    link_attribute(created, namespace_name);
    node_pending_unlink(created);
    if (class_entry) {
        auto [names, count] = classes.take();
        install_class_list(names, count);
    }
    // `attr` keeps its reference across the events, so a listener that
    // removes the attribute cannot free it under us.
    code = fire_addition_events(created, attr_name, value);
    if (code != NO_ERR && created->parent == this) {
        unlink_attribute(created);
        created->try_destroy();
    }
    return code;
}

dom_exception dom_element::fire_addition_events(dom_attr* attr, DOMString* attr_name, DOMString* value)
{
    // Once a listener has taken the attribute away again, its addition is
    // over: the rest of the sequence would report what is no longer so.
    dom_document* document = owner;
    bool unused = true;
    dom_exception code
        = fire_attr_changed(document, this, nullptr, value, attr, attr_name, DOM_MUTATION_ADDITION, &unused);
    if (code != NO_ERR || attr->parent != this)
        return code;
    code = fire_tree_change(document, attr, this, DOM_MUTATION_ADDITION, &unused);
    if (code != NO_ERR || attr->parent != this)
        return code;
    return fire_subtree_changed(document, this, &unused);
}

dom_exception dom_element::setAttributeNode(dom_attr* attr, dom_attr** result)
{
    return set_attribute_node_common(attr, false, result);
}

dom_exception dom_element::setAttributeNodeNS(dom_attr* attr, dom_attr** result)
{
    return set_attribute_node_common(attr, true, result);
}

dom_exception dom_element::set_attribute_node_common(dom_attr* attr, bool with_namespace, dom_attr** result)
{
    *result = nullptr;
    if (attr == nullptr || attr->type != ATTRIBUTE_NODE)
        return HIERARCHY_REQUEST_ERR;
    if (attr->owner != owner)
        return WRONG_DOCUMENT_ERR;
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    if (attr->parent != nullptr && attr->parent != this)
        return INUSE_ATTRIBUTE_ERR;
    dom_document* document = owner;
    bool unused = true;
    DOMString* key_name = attr->name;
    DOMString* key_namespace = with_namespace ? attr->namespace_ : nullptr;
    const node_handle<dom_element> hold_self = node_handle<dom_element>::ref(this);
    node_handle<dom_attr> held = node_handle<dom_attr>::ref(attr);

    // What the new entry needs, before anything changes.
    domstring_handle value;
    dom_exception code = read_value_for_event(attr, &value);
    if (code != NO_ERR)
        return code;
    prepared_class_list classes;
    const bool class_entry = is_class_key(key_namespace, key_name);
    if (class_entry) {
        code = class_list_build(value.get(), &classes.names, &classes.count);
        if (code != NO_ERR)
            return code;
    }

    // The Attr stored under the key (it may be this very Attr) is reported
    // as removed while it is still in place.
    dom_attr* old = find_attribute(key_namespace, key_name);
    node_handle<dom_attr> replaced = node_handle<dom_attr>::ref(old);
    domstring_handle old_value;
    if (old != nullptr) {
        code = fire_tree_change(document, old, this, DOM_MUTATION_REMOVAL, &unused);
        if (code != NO_ERR)
            return code;
        if (old->parent != this) {
            old = nullptr; // a listener removed it already
            replaced.reset();
        } else {
            code = read_value_for_event(old, &old_value);
            if (code != NO_ERR)
                return code;
        }
    }
    // Listeners of that event may have stored something meanwhile.
    if ((attr->parent != nullptr && attr != old) || find_attribute(key_namespace, key_name) != old)
        return INUSE_ATTRIBUTE_ERR;

    // The exchange itself cannot fail. The old Attr's place, key and class
    // list are kept until the events have passed, so that a failing event
    // can put the element back as it was.
    std::uint32_t old_index = 0;
    domstring_handle old_name, old_namespace;
    prepared_class_list old_classes;
    if (old != nullptr) {
        old_index = attribute_index(old);
        old_name = domstring_handle::ref(old->name);
        old_namespace = domstring_handle::ref(old->entry.namespace_);
        if (class_entry) {
            old_classes.names = std::exchange(class_names, nullptr);
            old_classes.count = std::exchange(class_count, 0);
        }
        unlink_attribute(old);
        old->try_destroy(); // still referenced: it waits on the pending list
    }
    link_attribute(attr, key_namespace);
    node_pending_unlink(attr);
    if (class_entry) {
        auto [names, count] = classes.take();
        install_class_list(names, count);
    }

    if (old != nullptr) {
        code = fire_attr_changed(
            document, this, old_value.get(), nullptr, old, old_name.get(), DOM_MUTATION_REMOVAL, &unused);
        if (code == NO_ERR)
            code = fire_subtree_changed(document, this, &unused);
    }
    if (code == NO_ERR && attr->parent == this)
        code = fire_addition_events(attr, key_name, value.get());
    if (code != NO_ERR) {
        if (attr->parent == this) {
            unlink_attribute(attr);
            attr->try_destroy();
        }
        if (old != nullptr && old->parent == nullptr
            && find_attribute(old_namespace.get(), old_name.get()) == nullptr) {
            link_attribute_at(old, old_namespace.get(), old_index);
            node_pending_unlink(old);
            if (class_entry) {
                auto [names, count] = old_classes.take();
                install_class_list(names, count);
            }
        }
        return code;
    }
    *result = replaced.release();
    return NO_ERR;
}

// --- Removing ---------------------------------------------------------------------------------

dom_exception dom_element::detach_with_events(dom_attr* attr)
{
    dom_document* document = owner;
    bool unused = true;
    const node_handle<dom_element> hold_self = node_handle<dom_element>::ref(this);
    node_handle<dom_attr> held = node_handle<dom_attr>::ref(attr);
    dom_exception code = fire_tree_change(document, attr, this, DOM_MUTATION_REMOVAL, &unused);
    if (code != NO_ERR)
        return code;
    if (attr->parent != this)
        return NO_ERR; // a listener removed it already
    domstring_handle previous;
    code = read_value_for_event(attr, &previous);
    if (code != NO_ERR)
        return code;
    domstring_handle key_name = domstring_handle::ref(attr->name);
    unlink_attribute(attr);
    attr->try_destroy(); // still referenced: it waits on the pending list
    code = fire_attr_changed(
        document, this, previous.get(), nullptr, attr, key_name.get(), DOM_MUTATION_REMOVAL, &unused);
    if (code == NO_ERR)
        code = fire_subtree_changed(document, this, &unused);
    return code;
}

dom_exception dom_element::remove_attribute_common(DOMString* namespace_name, DOMString* attr_name)
{
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    dom_attr* found = find_attribute(namespace_name, attr_name);
    if (found == nullptr)
        return NO_ERR;
    return detach_with_events(found);
}

dom_exception dom_element::removeAttribute(DOMString* attr_name)
{
    return remove_attribute_common(nullptr, attr_name);
}

dom_exception dom_element::removeAttributeNS(DOMString* namespace_name, DOMString* local_name)
{
    return remove_attribute_common(namespace_name, local_name);
}

dom_exception dom_element::removeAttributeNode(dom_attr* attr, dom_attr** result)
{
    *result = nullptr;
    if (node_is_readonly(this))
        return NO_MODIFICATION_ALLOWED_ERR;
    if (attr == nullptr || attr->type != ATTRIBUTE_NODE || attr->parent != this)
        return NOT_FOUND_ERR;
    node_handle<dom_attr> held = node_handle<dom_attr>::ref(attr);
    const dom_exception code = detach_with_events(attr);
    if (code != NO_ERR)
        return code;
    *result = held.release();
    return NO_ERR;
}
