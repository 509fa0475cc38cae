// NamedNodeMap life and equality (the map kinds supply the operations).
#include "dom/namednodemap.h"

#include <typeinfo>

void namednodemap_unref(dom_namednodemap* map) noexcept
{
    if (map == nullptr || --map->refcount != 0)
        return;
    map->destroy_owner();
    delete map;
}

bool namednodemap_equal(const dom_namednodemap* a, const dom_namednodemap* b) noexcept
{
    if (a == nullptr || b == nullptr)
        return a == b;
    // Maps of different kinds (different operation tables) are never equal.
    if (typeid(*a) != typeid(*b))
        return false;
    return a->equal_owners(a->owner_node, b->owner_node);
}
