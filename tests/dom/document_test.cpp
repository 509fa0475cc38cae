// Tests of the Document and the DOMImplementation: a new document, its
// factories and their name checks, createDocument's arguments, importNode
// and adoptNode, and the out-of-memory paths of creation.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dom/attr.h"
#include "dom/characterdata.h"
#include "dom/document.h"
#include "dom/element.h"
#include "dom/node.h"
#include "dom_fixture.h"
#include "support/memory_sweep.h"

using namespace dom_fixture;

/* A new document has no children, no document element and no doctype, an
   empty pending list, is its own owner, and names the implementation
   "arbolt"; the optional Document slots answer NOT_SUPPORTED_ERR. */
TEST(Document, NewDocument)
{
    // The handle holds the only counted reference; the owner pointer back to the document itself,
    // checked below, adds nothing to the count.
    node_handle<dom_document> document = new_document();
    EXPECT_EQ(document->refcount, 1u);
    EXPECT_EQ(document->first_child, nullptr);
    EXPECT_EQ(document->owner, document.get());
    // `pending_count` walks a circular list whose head is `pending_list` itself, so 0 means the
    // head links straight back to itself.
    EXPECT_EQ(pending_count(document.get()), 0u);
    // Having no document element is not an error: the call returns NO_ERR and leaves a null
    // result, so callers have to test the pointer as well as the code. The doctype below behaves
    // the same way.
    node_handle<dom_element> element;
    ASSERT_EQ(document->documentElement(element.out()), NO_ERR);
    EXPECT_EQ(element.get(), nullptr);
    node_handle<dom_document_type> doctype;
    ASSERT_EQ(document->doctype(doctype.out()), NO_ERR);
    EXPECT_EQ(doctype.get(), nullptr);
    const char* implementation = nullptr;
    ASSERT_EQ(document->implementation(&implementation), NO_ERR);
    EXPECT_STREQ(implementation, "arbolt");
    domstring_handle name;
    ASSERT_EQ(document->nodeName(name.out()), NO_ERR);
    EXPECT_EQ(text_of(name), "#document");
    // The `owner` field points at the document itself, yet `ownerDocument` reports none for a
    // document. Code that needs the owning document of any node reads the field; the method gives
    // the DOM answer.
    node_handle<dom_document> owner;
    ASSERT_EQ(document->ownerDocument(owner.out()), NO_ERR);
    EXPECT_EQ(owner.get(), nullptr);
    EXPECT_EQ(text_of(document->mutation_names[MUTATION_SUBTREE_MODIFIED]), "DOMSubtreeModified");
    EXPECT_EQ(document->empty_name->form, DOMSTRING_INTERNED);

    // The same flag is passed to `xmlStandalone` and `hasFeature`, so the final check shows that
    // neither refused call left it true.
    domstring_handle string;
    bool flag = false;
    EXPECT_EQ(document->inputEncoding(string.out()), NOT_SUPPORTED_ERR);
    EXPECT_EQ(document->xmlStandalone(&flag), NOT_SUPPORTED_ERR);
    EXPECT_EQ(document->normalizeDocument(), NOT_SUPPORTED_ERR);
    EXPECT_EQ(hasFeature("Core", "3.0", &flag), NOT_SUPPORTED_ERR);
    EXPECT_FALSE(flag);
    node_handle<node_record> copy;
    EXPECT_EQ(document->cloneNode(true, copy.out()), NOT_SUPPORTED_ERR);
}

/* The factories: each node has its kind's name and type, count 1, belongs
   to the document and waits on its pending list; the name checks refuse
   texts that are not XML Names and create nothing. */
TEST(Document, FactoriesAndNameChecks)
{
    // The handles below stay in scope to the end of the test. They keep the parentless nodes
    // alive, and the pending counts further down depend on that.
    node_handle<dom_document> document = new_document();
    node_handle<dom_text> text = new_text(document.get(), "t");
    node_handle<dom_comment> comment;
    ASSERT_EQ(document->createComment(str("c").get(), comment.out()), NO_ERR);
    node_handle<dom_cdata_section> cdata;
    ASSERT_EQ(document->createCDATASection(str("d").get(), cdata.out()), NO_ERR);
    node_handle<dom_processing_instruction> instruction;
    ASSERT_EQ(document->createProcessingInstruction(
                  str("xml-stylesheet").get(), str("href").get(), instruction.out()),
        NO_ERR);
    node_handle<dom_entity_reference> reference;
    ASSERT_EQ(document->createEntityReference(str("amp").get(), reference.out()), NO_ERR);

    // The table borrows raw pointers; the handles above own the nodes and outlive the loop. A
    // processing instruction and an entity reference are named by their own text, while the other
    // three kinds have a fixed name starting with "#".
    struct made {
        node_record* node;
        dom_node_type type;
        const char* name;
    };
    for (const made& m :
        { made { text.get(), TEXT_NODE, "#text" }, made { comment.get(), COMMENT_NODE, "#comment" },
            made { cdata.get(), CDATA_SECTION_NODE, "#cdata-section" },
            made { instruction.get(), PROCESSING_INSTRUCTION_NODE, "xml-stylesheet" },
            made { reference.get(), ENTITY_REFERENCE_NODE, "amp" } }) {
        domstring_handle name;
        ASSERT_EQ(m.node->nodeName(name.out()), NO_ERR);
        EXPECT_EQ(text_of(name), m.name);
        EXPECT_EQ(m.node->type, m.type);
        // A count of 1 is the handle's own reference, so being linked on the pending list does not
        // add one.
        EXPECT_EQ(m.node->refcount, 1u);
        EXPECT_EQ(m.node->owner, document.get());
        EXPECT_TRUE(m.node->pending.linked());
    }
    // Text, comment, CDATA section, instruction and reference: five nodes without a parent, hence
    // five entries.
    EXPECT_EQ(pending_count(document.get()), 5u);
    EXPECT_EQ(document->entity_reference_count, 1u);
    // The nameless kinds share one name string.
    node_handle<dom_text> second = new_text(document.get(), "u");
    // This compares the name fields themselves rather than their text, so two separate strings
    // that both read "#text" would not satisfy it.
    EXPECT_EQ(second->name, text->name);

    // Among the refused names, "1x" starts with a digit, "a b" contains a space and "<" is no name
    // character. The failing text is streamed into the message because all rounds share the same
    // expectations.
    for (const char* bad : { "", "1x", "a b", "<" }) {
        node_handle<dom_element> element;
        EXPECT_EQ(document->createElement(str(bad).get(), element.out()), INVALID_CHARACTER_ERR) << bad;
        node_handle<dom_processing_instruction> pi;
        // The data is null here, and the bad target still decides the error code.
        EXPECT_EQ(
            document->createProcessingInstruction(str(bad).get(), nullptr, pi.out()), INVALID_CHARACTER_ERR)
            << bad;
        node_handle<dom_entity_reference> er;
        EXPECT_EQ(document->createEntityReference(str(bad).get(), er.out()), INVALID_CHARACTER_ERR) << bad;
    }
    // Six is the earlier five plus `second`. The twelve refused calls, four names through three
    // factories, left nothing on the list.
    EXPECT_EQ(pending_count(document.get()), 6u);

    // A ProcessingInstruction copies with its target and data.
    node_handle<node_record> copy;
    // The clone is shallow, yet the data comes along because it is the node's value and not a
    // child.
    ASSERT_EQ(instruction->cloneNode(false, copy.out()), NO_ERR);
    EXPECT_EQ(text_of(copy->name), "xml-stylesheet");
    EXPECT_EQ(text_of(copy->value), "href");
    // The handle held the last reference, so the node goes away here and the document's count
    // drops from 1 to 0 while the document itself lives on.
    reference.reset();
    EXPECT_EQ(document->entity_reference_count, 0u);
}

/* createDocument: a qualified name becomes the document element, a given
   DocumentType is appended first; a DocumentType that already has a parent,
   a bad name or namespace, and the HTML kind are refused. */
TEST(Document, CreateDocumentArguments)
{
    // The DocumentType is made before any document exists; `createDocument` then appends it and
    // becomes the point where it gets its owner.
    node_handle<dom_document_type> doctype;
    ASSERT_EQ(createDocumentType("svg", "-//W3C//DTD SVG 1.1//EN", "svg11.dtd", doctype.out()), NO_ERR);
    node_handle<dom_document> document;
    ASSERT_EQ(createDocument(DOM_IMPLEMENTATION_XML, "http://www.w3.org/2000/svg", "svg", doctype.get(),
                  nullptr, nullptr, document.out()),
        NO_ERR);
    // The document now has two children that name it as owner, and its count is still just the
    // caller's reference.
    EXPECT_EQ(document->refcount, 1u);
    EXPECT_EQ(document->first_child, doctype.get());
    EXPECT_EQ(doctype->owner, document.get());
    node_handle<dom_element> root;
    ASSERT_EQ(document->documentElement(root.out()), NO_ERR);
    ASSERT_NE(root.get(), nullptr);
    EXPECT_EQ(text_of(root->name), "svg");
    EXPECT_EQ(text_of(root->namespace_), "http://www.w3.org/2000/svg");
    // The one reference is the handle filled by `documentElement`. Being held by the tree is not
    // part of `refcount`, so an attached node may have a count of 0 once no handle refers to it.
    EXPECT_EQ(root->refcount, 1u);

    node_handle<dom_document> refused;
    // The doctype became a child of `document` above, so using it a second time is refused, even
    // with no root element requested.
    EXPECT_EQ(createDocument(
                  DOM_IMPLEMENTATION_XML, nullptr, nullptr, doctype.get(), nullptr, nullptr, refused.out()),
        WRONG_DOCUMENT_ERR);
    EXPECT_EQ(
        createDocument(DOM_IMPLEMENTATION_XML, nullptr, "1svg", nullptr, nullptr, nullptr, refused.out()),
        INVALID_CHARACTER_ERR);
    // "svg:svg" is well formed as a name, but its prefix has no namespace to stand for, which
    // gives NAMESPACE_ERR instead of INVALID_CHARACTER_ERR.
    EXPECT_EQ(
        createDocument(DOM_IMPLEMENTATION_XML, nullptr, "svg:svg", nullptr, nullptr, nullptr, refused.out()),
        NAMESPACE_ERR);
    EXPECT_EQ(
        createDocument(DOM_IMPLEMENTATION_HTML, nullptr, nullptr, nullptr, nullptr, nullptr, refused.out()),
        NOT_SUPPORTED_ERR);
    // All four refused calls wrote to this one handle, so a document returned by the last of them
    // would show here.
    EXPECT_EQ(refused.get(), nullptr);
    node_handle<dom_document_type> no_name;
    // A missing name is reported like a malformed one.
    EXPECT_EQ(createDocumentType(nullptr, nullptr, nullptr, no_name.out()), INVALID_CHARACTER_ERR);
}

/* documentURI, which baseURI reports, and the quirks mode are stored and
   returned unchanged. */
TEST(Document, StoredValues)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> element = new_element(document.get(), "g");
    domstring_handle uri;
    // The element is never appended, so the base URI comes through its owner document and not
    // through a chain of parents. Before a URI is set the answer is NO_ERR with a null string.
    ASSERT_EQ(element->baseURI(uri.out()), NO_ERR);
    EXPECT_EQ(uri.get(), nullptr);
    ASSERT_EQ(document->setDocumentURI(str("file:a.svg").get()), NO_ERR);
    ASSERT_EQ(element->baseURI(uri.out()), NO_ERR);
    EXPECT_EQ(text_of(uri), "file:a.svg");
    // Starting from FULL makes the check meaningful: reading NONE afterwards proves that the
    // getter wrote the value.
    dom_quirks_mode mode = DOM_QUIRKS_MODE_FULL;
    ASSERT_EQ(document->getQuirksMode(&mode), NO_ERR);
    EXPECT_EQ(mode, DOM_QUIRKS_MODE_NONE);
    ASSERT_EQ(document->setQuirksMode(DOM_QUIRKS_MODE_LIMITED), NO_ERR);
    ASSERT_EQ(document->getQuirksMode(&mode), NO_ERR);
    EXPECT_EQ(mode, DOM_QUIRKS_MODE_LIMITED);
}

/* importNode copies a subtree of another document into this one: every
   copied node, attributes included, belongs to the importing document and
   the source is untouched. An imported Attr is specified and deep; an
   EntityReference is never copied deeply. */
TEST(Document, ImportNodeBelongsToTheImportingDocument)
{
    // The counter sits outside the inner block so that every handle, and with it both documents,
    // is released before `leaked` is read.
    live_block_counter blocks;
    {
        node_handle<dom_document> source_document = new_document();
        node_handle<dom_document> document = new_document();
        node_handle<dom_element> g = new_element(source_document.get(), "g");
        ASSERT_EQ(g->setAttribute(interned("fill").get(), str("red").get()), NO_ERR);
        // The temporary handle from `new_text` dies at the end of this statement; from then on the
        // tree alone keeps the text alive.
        append(g.get(), new_text(source_document.get(), "t").get());

        node_handle<node_record> copy;
        ASSERT_EQ(document->importNode(g.get(), true, copy.out()), NO_ERR);
        EXPECT_EQ(copy->owner, document.get());
        EXPECT_EQ(copy->first_child->owner, document.get());
        // The cast is valid because the copy has the kind of its source, and `g` is an element.
        auto* element = static_cast<dom_element*>(copy.get());
        ASSERT_EQ(element->attribute_count(), 1u);
        dom_attr* attr = element->attribute_at(0);
        EXPECT_EQ(attr->owner, document.get());
        // An attribute keeps its value in a Text child, so that child must have changed owner too.
        // The assertion stops the test before a null child would be dereferenced.
        ASSERT_NE(attr->first_child, nullptr);
        EXPECT_EQ(attr->first_child->owner, document.get());
        // Only the root of the copy is pending. Its text, its attribute and the attribute's own
        // text hang below it and are not listed separately.
        EXPECT_EQ(pending_count(document.get()), 1u);
        EXPECT_EQ(pending_count(source_document.get()), 1u); // g alone
        EXPECT_EQ(g->first_child->owner, source_document.get());
        // The copy works in its new document.
        append(document.get(), copy.get());
        domstring_handle fill;
        ASSERT_EQ(element->getAttribute(interned("fill").get(), fill.out()), NO_ERR);
        EXPECT_EQ(text_of(fill), "red");

        node_handle<dom_attr> source_attr;
        ASSERT_EQ(g->getAttributeNode(interned("fill").get(), source_attr.out()), NO_ERR);
        node_handle<node_record> attr_copy;
        // The deep argument is false, yet the copy below has its value child: for an attribute the
        // argument makes no difference.
        ASSERT_EQ(document->importNode(source_attr.get(), false, attr_copy.out()), NO_ERR);
        bool specified = false;
        ASSERT_EQ(static_cast<dom_attr*>(attr_copy.get())->specified(&specified), NO_ERR);
        EXPECT_TRUE(specified);
        EXPECT_NE(attr_copy->first_child, nullptr);
        EXPECT_EQ(attr_copy->parent, nullptr);

        node_handle<dom_entity_reference> reference;
        ASSERT_EQ(source_document->createEntityReference(str("amp").get(), reference.out()), NO_ERR);
        node_handle<node_record> reference_copy;
        ASSERT_EQ(document->importNode(reference.get(), true, reference_copy.out()), NO_ERR);
        // Each document counts its own references, so the copy raises the importing document's
        // count to 1 and the source's stays at 1.
        EXPECT_EQ(document->entity_reference_count, 1u);
        EXPECT_EQ(source_document->entity_reference_count, 1u);

        node_handle<node_record> refused;
        EXPECT_EQ(document->importNode(source_document.get(), true, refused.out()), NOT_SUPPORTED_ERR);
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

/* adoptNode: character data and processing instructions are answered with
   none and left alone; Documents, DocumentTypes and EntityReferences are
   refused; an element is copied deeply and the source leaves its parent. */
TEST(Document, AdoptNode)
{
    node_handle<dom_document> document = new_document();
    node_handle<dom_element> root = new_element(document.get(), "svg");
    append(document.get(), root.get());
    node_handle<dom_text> text = new_text(document.get(), "t");
    append(root.get(), text.get());
    node_handle<dom_element> g = new_element(document.get(), "g");
    append(root.get(), g.get());
    append(g.get(), new_element(document.get(), "rect").get());

    node_handle<node_record> adopted;
    // NO_ERR with a null result means that nothing was adopted; a caller looking only at the code
    // would miss it.
    ASSERT_EQ(document->adoptNode(text.get(), adopted.out()), NO_ERR);
    EXPECT_EQ(adopted.get(), nullptr);
    EXPECT_EQ(text->parent, root.get());
    EXPECT_EQ(document->adoptNode(document.get(), adopted.out()), NOT_SUPPORTED_ERR);
    node_handle<dom_entity_reference> reference;
    ASSERT_EQ(document->createEntityReference(str("amp").get(), reference.out()), NO_ERR);
    EXPECT_EQ(document->adoptNode(reference.get(), adopted.out()), NOT_SUPPORTED_ERR);

    // `g` already belongs to this document, and adoption still returns a new node. The test's
    // handle keeps the detached original alive for the checks that follow.
    ASSERT_EQ(document->adoptNode(g.get(), adopted.out()), NO_ERR);
    ASSERT_NE(adopted.get(), nullptr);
    EXPECT_NE(adopted.get(), g.get());
    EXPECT_EQ(g->parent, nullptr);
    // The children of `root` were the text and then `g`; with `g` unlinked, the text is last
    // again.
    EXPECT_EQ(root->last_child, text.get());
    ASSERT_NE(adopted->first_child, nullptr);
    EXPECT_EQ(text_of(adopted->first_child->name), "rect");
}

/* Out of memory while creating a document, a document type or any node of
   the factories: OUT_OF_MEMORY_ERR, no result, nothing leaked, and the
   document's pending list unchanged. */
TEST(DocumentMemory, Creation)
{
    // The body must hold for runs with and without an injected failure, so it asks
    // `memory_fail_fired` which code to expect. Everything it creates is local, which lets each
    // run start afresh.
    sweep_allocation_failures([] {
        node_handle<dom_document> document;
        const dom_exception code = createDocument(
            DOM_IMPLEMENTATION_XML, nullptr, nullptr, nullptr, nullptr, nullptr, document.out());
        EXPECT_EQ(code, memory_fail_fired() ? OUT_OF_MEMORY_ERR : NO_ERR);
        // The result and the code must agree: a document exists exactly when the code is NO_ERR.
        EXPECT_EQ(document.get() != nullptr, code == NO_ERR);
    });
    sweep_allocation_failures([] {
        node_handle<dom_document_type> doctype;
        // A prefixed name is accepted here, unlike in `createDocument` without a namespace,
        // because a DocumentType takes no namespace to check it against.
        const dom_exception code = createDocumentType("svg:svg", "public", "system", doctype.out());
        EXPECT_EQ(code, memory_fail_fired() ? OUT_OF_MEMORY_ERR : NO_ERR);
    });

    // Made outside the sweeps, so its own allocation is never the one that fails. It has to be a
    // valid XML Name, since it also serves as a processing instruction's target.
    domstring_handle target = str("pi");
    using factory = dom_exception (*)(dom_document*, DOMString*, node_handle<node_record>*);
    // The factories fill handles of different types. These captureless lambdas give them one
    // signature, and `release` followed by `adopt` moves the reference into the general handle
    // without changing the count.
    const factory factories[] = {
        [](dom_document* d, DOMString* s, node_handle<node_record>* out) {
            node_handle<dom_text> n;
            const dom_exception code = d->createTextNode(s, n.out());
            *out = node_handle<node_record>::adopt(n.release());
            return code;
        },
        [](dom_document* d, DOMString* s, node_handle<node_record>* out) {
            node_handle<dom_comment> n;
            const dom_exception code = d->createComment(s, n.out());
            *out = node_handle<node_record>::adopt(n.release());
            return code;
        },
        [](dom_document* d, DOMString* s, node_handle<node_record>* out) {
            node_handle<dom_cdata_section> n;
            const dom_exception code = d->createCDATASection(s, n.out());
            *out = node_handle<node_record>::adopt(n.release());
            return code;
        },
        [](dom_document* d, DOMString*, node_handle<node_record>* out) {
            node_handle<dom_document_fragment> n;
            const dom_exception code = d->createDocumentFragment(n.out());
            *out = node_handle<node_record>::adopt(n.release());
            return code;
        },
        [](dom_document* d, DOMString* s, node_handle<node_record>* out) {
            node_handle<dom_processing_instruction> n;
            const dom_exception code = d->createProcessingInstruction(s, s, n.out());
            *out = node_handle<node_record>::adopt(n.release());
            return code;
        },
    };
    for (factory make : factories) {
        // A fresh document each time, so the shared name strings are made inside the sweep.
        sweep_allocation_failures([&] {
            node_handle<dom_document> local;
            // `createDocument` is called directly because the fixture's `new_document` expects
            // NO_ERR and would fail the test on an injected failure. If the failure strikes here
            // there is no document to go on with, and the run ends.
            if (createDocument(
                    DOM_IMPLEMENTATION_XML, nullptr, nullptr, nullptr, nullptr, nullptr, local.out())
                != NO_ERR) {
                EXPECT_TRUE(memory_fail_fired());
                return;
            }
            node_handle<node_record> node;
            const dom_exception code = make(local.get(), target.get(), &node);
            if (memory_fail_fired()) {
                EXPECT_EQ(code, OUT_OF_MEMORY_ERR);
                // The document is new, so an unchanged pending list is an empty one: a node given
                // up halfway must not stay linked.
                EXPECT_EQ(pending_count(local.get()), 0u);
            } else {
                EXPECT_EQ(code, NO_ERR);
            }
        });
    }
}
