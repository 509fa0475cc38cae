#include "xml_builder/xml_builder.h"

#include <map>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "entity_directory.h"
#include "support/memory_sweep.h"
#include "tree_dump.h"

namespace {

constexpr const char* svg_ns = "http://www.w3.org/2000/svg";

/*
 * Elements and attributes in a namespace keep the namespace and are named by
 * their local name, without prefix, whether the document wrote a prefix or a
 * default namespace; namespace declarations never appear as attributes;
 * names without a namespace stay as written.
 */
TEST(XmlBuilder, NamespacesGiveLocalNamesWithoutPrefix)
{
    struct row {
        const char* xml;
        std::string tree;
    };
    const std::string svg = std::string(" ns=") + svg_ns;
    const row rows[] = {
        { "<svg xmlns='http://www.w3.org/2000/svg' width='10'/>",
            "DOCUMENT\n  ELEMENT svg" + svg + "\n    @width=\"10\"\n" },
        { "<s:svg xmlns:s='http://www.w3.org/2000/svg' width='10'><s:rect/></s:svg>",
            "DOCUMENT\n  ELEMENT svg" + svg + "\n    @width=\"10\"\n    ELEMENT rect" + svg + "\n" },
        { "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'"
          " xmlns:s='http://www.w3.org/2000/svg' xlink:href='#a' s:fill='red'/>",
            "DOCUMENT\n  ELEMENT svg" + svg
                + "\n    @href{http://www.w3.org/1999/xlink}=\"#a\"\n    "
                  "@fill{http://www.w3.org/2000/svg}=\"red\"\n" },
        { "<svg a='1' b='&lt;2&gt;'><g/></svg>",
            "DOCUMENT\n  ELEMENT svg\n    @a=\"1\"\n    @b=\"<2>\"\n    ELEMENT g\n" },
    };
    for (const row& r : rows) {
        const build_result result = build(r.xml);
        EXPECT_EQ(result.code, XML_BUILDER_OK) << r.xml;
        EXPECT_EQ(result.tree, r.tree) << r.xml;
        EXPECT_TRUE(result.log.count == 0) << r.xml;
    }
}

/*
 * Text: runs interrupted by entity and character references, line ends and
 * parser callbacks become one Text node; a CDATA section after text is its
 * own node (one node for the whole section, line ends included) and text
 * after it starts a new Text node; an empty CDATA section makes no node;
 * comments interrupt text.
 */
TEST(XmlBuilder, TextIsMergedAndCdataIsItsOwnNode)
{
    struct row {
        const char* xml;
        const char* tree;
    };
    const row rows[] = {
        { "<!DOCTYPE a [<!ENTITY e 'ee'>]><a>x &amp; y&#65;z&e;w\nline\r\nend</a>",
            "DOCUMENT\n  DOCTYPE a public=\"\" system=\"\"\n  ELEMENT a\n    TEXT \"x & "
            "yAzeew\\x0aline\\x0aend\"\n" },
        { "<a>t<![CDATA[c1\nc2 <not a tag>]]>u</a>",
            "DOCUMENT\n  ELEMENT a\n    TEXT \"t\"\n    CDATA \"c1\\x0ac2 <not a tag>\"\n    TEXT \"u\"\n" },
        { "<a><![CDATA[one]]><![CDATA[two]]></a>",
            "DOCUMENT\n  ELEMENT a\n    CDATA \"one\"\n    CDATA \"two\"\n" },
        { "<a>u<![CDATA[]]>v</a>", "DOCUMENT\n  ELEMENT a\n    TEXT \"uv\"\n" },
        { "<a>x<!--c-->y<b/>z</a>",
            "DOCUMENT\n  ELEMENT a\n    TEXT \"x\"\n    COMMENT \"c\"\n    TEXT \"y\"\n    ELEMENT b\n    "
            "TEXT \"z\"\n" },
    };
    for (const row& r : rows) {
        const build_result result = build(r.xml);
        EXPECT_EQ(result.code, XML_BUILDER_OK) << r.xml;
        EXPECT_EQ(result.tree, r.tree) << r.xml;
    }
}

/*
 * The prolog and what has no handler: the XML declaration and processing
 * instructions leave no trace anywhere; comments become Comment nodes where
 * they stand, before and after the root too; the document type becomes a
 * DocumentType child of the document before the root, with its declared
 * identifiers (empty texts when omitted), whatever its internal subset holds.
 */
TEST(XmlBuilder, PrologCommentsAndDocumentType)
{
    struct row {
        const char* xml;
        const char* tree;
    };
    const row rows[] = {
        { "<?xml version='1.0' encoding='UTF-8'?><?pi before?><!--one--><a><?pi inside?></a><!--two--><?pi "
          "after?>",
            "DOCUMENT\n  COMMENT \"one\"\n  ELEMENT a\n  COMMENT \"two\"\n" },
        { "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
          "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'><svg/>",
            "DOCUMENT\n  DOCTYPE svg public=\"-//W3C//DTD SVG 1.1//EN\" "
            "system=\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"\n  ELEMENT svg\n" },
        { "<!DOCTYPE svg SYSTEM 'svg.dtd'><svg/>",
            "DOCUMENT\n  DOCTYPE svg public=\"\" system=\"svg.dtd\"\n  ELEMENT svg\n" },
        { "<!--c--><!DOCTYPE svg [<!ELEMENT svg ANY><!ATTLIST svg w CDATA '5'><?pi in subset?>]><svg/>",
            "DOCUMENT\n  COMMENT \"c\"\n  DOCTYPE svg public=\"\" system=\"\"\n  ELEMENT svg\n    "
            "@w=\"5\"\n" },
    };
    for (const row& r : rows) {
        const build_result result = build(r.xml);
        EXPECT_EQ(result.code, XML_BUILDER_OK) << r.xml;
        EXPECT_EQ(result.tree, r.tree) << r.xml;
    }
}

/*
 * Malformed input makes the parse return 0x10000 (the error bit with
 * XML_Parse's status 0) and report "XML_Parse failed: 0"; the document keeps
 * what was built before the error. An empty or unfinished input fails when
 * it is completed.
 */
TEST(XmlBuilder, MalformedInputFailsAndKeepsTheTreeSoFar)
{
    const build_result mismatched = build("<a><b>text</a>");
    EXPECT_EQ(mismatched.code, 0x10000u);
    EXPECT_EQ(mismatched.tree, "DOCUMENT\n  ELEMENT a\n    ELEMENT b\n      TEXT \"text\"\n");
    EXPECT_EQ(mismatched.log.messages(), std::vector<std::string> { "error: XML_Parse failed: 0" });

    for (const char* xml : { "", "<a>", "<a/><b/>", "text" }) {
        const build_result result = build(xml);
        EXPECT_EQ(result.code, 0x10000u) << xml;
        EXPECT_EQ(result.log.messages(), std::vector<std::string> { "error: XML_Parse failed: 0" }) << xml;
    }
}

// A document with every kind of content the builder handles.
constexpr char rich_document[]
    = "<?xml version='1.0' encoding='UTF-8'?>\n"
      "<!DOCTYPE svg PUBLIC '-//p//EN' 'no-such.dtd' [\n"
      "  <!ENTITY word 'w&#233;rd'>\n"
      "  <!ATTLIST rect kind CDATA 'plain'>\n"
      "]>\n"
      "<!-- leading comment -->\n"
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:x='http://www.w3.org/1999/xlink'>\n"
      "  <g fill='red' x:href='#id'>text &word; more &#x263A; \xc3\xa9t\xc3\xa9\n"
      "    <rect width='10'/><![CDATA[raw <data>\n & more]]>after\n"
      "    <?pi skipped?><!-- inner -->\n"
      "  </g>\n"
      "</svg>\n"
      "<!-- trailing -->\n";

/*
 * The tree does not depend on how the bytes are chunked: fed whole and in
 * chunks of 1, 2, 3 and 7 bytes (splitting names, references, multi-byte
 * characters and CDATA markers) the same document comes out.
 */
TEST(XmlBuilder, SameTreeWhateverTheChunkSize)
{
    const build_result whole = build(rich_document);
    ASSERT_EQ(whole.code, XML_BUILDER_OK);
    EXPECT_TRUE(whole.log.count == 0);
    EXPECT_EQ(whole.tree,
        "DOCUMENT\n"
        "  DOCTYPE svg public=\"-//p//EN\" system=\"no-such.dtd\"\n"
        "  COMMENT \" leading comment \"\n"
        "  ELEMENT svg ns=http://www.w3.org/2000/svg\n"
        "    TEXT \"\\x0a  \"\n"
        "    ELEMENT g ns=http://www.w3.org/2000/svg\n"
        "      @fill=\"red\"\n"
        "      @href{http://www.w3.org/1999/xlink}=\"#id\"\n"
        "      TEXT \"text w\xc3\xa9rd more \xe2\x98\xba \xc3\xa9t\xc3\xa9\\x0a    \"\n"
        "      ELEMENT rect ns=http://www.w3.org/2000/svg\n"
        "        @width=\"10\"\n"
        "        @kind=\"plain\"\n"
        "      CDATA \"raw <data>\\x0a & more\"\n"
        "      TEXT \"after\\x0a    \"\n"
        "      COMMENT \" inner \"\n"
        "      TEXT \"\\x0a  \"\n"
        "    TEXT \"\\x0a\"\n"
        "  COMMENT \" trailing \"\n");
    for (std::size_t chunk : { 1, 2, 3, 7 }) {
        const build_result chunked = build(rich_document, chunk);
        EXPECT_EQ(chunked.code, XML_BUILDER_OK) << "chunks of " << chunk;
        EXPECT_EQ(chunked.tree, whole.tree) << "chunks of " << chunk;
        EXPECT_TRUE(chunked.log.count == 0) << "chunks of " << chunk;
    }
}

/*
 * An element the DOM refuses (a local name "xmlns" in a namespace is a
 * namespace error) is dropped with its attributes, its content goes to its
 * parent, and its end tag leaves the current node where it was: what follows
 * is built in the right place.
 */
TEST(XmlBuilder, DroppedStartTagKeepsTheTreeBalanced)
{
    const build_result result
        = build("<r><a:xmlns xmlns:a='urn:x' k='v'>in<c/></a:xmlns><d/><e><f/></e></r>");
    EXPECT_EQ(result.code, XML_BUILDER_OK);
    EXPECT_EQ(result.tree,
        "DOCUMENT\n  ELEMENT r\n    TEXT \"in\"\n    ELEMENT c\n    ELEMENT d\n    ELEMENT e\n      ELEMENT "
        "f\n");
    EXPECT_EQ(
        result.log.messages(), std::vector<std::string> { "critical: Failed to create element 'xmlns'" });
    EXPECT_FALSE(result.out_of_memory); // refused by the DOM, not for lack of memory
}

/*
 * External entities are read from files in the current directory and built
 * in place; identifiers that are absolute, climb out with "..", carry a URL
 * scheme, or name no file are skipped silently; an entity that includes
 * itself is read once; an entity whose content is not well-formed is ignored
 * from its error on and cannot leave its elements open.
 */
TEST(XmlBuilder, ExternalEntitiesFromTheCurrentDirectoryOnly)
{
    entity_directory dir;
    dir.write("inc.xml", "<i>inside</i>");
    dir.write("self.xml", "<s>&self;</s>");
    dir.write("broken.xml", "<b1><b2>unclosed");
    dir.write("ext.dtd", "<!ENTITY fromdtd 'declared outside'>");
    dir.write_outside("out.xml", "<o>outside</o>");
    const std::string absolute = dir.path() + "/inc.xml";
    const std::string xml = "<!DOCTYPE r SYSTEM 'ext.dtd' [\n"
                            "<!ENTITY inc SYSTEM 'inc.xml'>\n"
                            "<!ENTITY abs SYSTEM '"
        + absolute
        + "'>\n"
          "<!ENTITY up SYSTEM '../out.xml'>\n"
          "<!ENTITY url SYSTEM 'file:inc.xml'>\n"
          "<!ENTITY missing SYSTEM 'missing.xml'>\n"
          "<!ENTITY self SYSTEM 'self.xml'>\n"
          "<!ENTITY broken SYSTEM 'broken.xml'>\n"
          "]>\n"
          "<r>&abs;&up;&url;&missing;&inc;&self;&broken;<after/>&fromdtd;</r>";
    const build_result result = build(xml);
    EXPECT_EQ(result.code, XML_BUILDER_OK);
    EXPECT_EQ(result.tree,
        "DOCUMENT\n  DOCTYPE r public=\"\" system=\"ext.dtd\"\n  ELEMENT r\n"
        "    ELEMENT i\n      TEXT \"inside\"\n"
        "    ELEMENT s\n"
        "    ELEMENT b1\n      ELEMENT b2\n        TEXT \"unclosed\"\n"
        "    ELEMENT after\n"
        "    TEXT \"declared outside\"\n");
    EXPECT_TRUE(result.log.count == 0);
}

/*
 * Expat's protection against entity amplification stays on: a "billion
 * laughs" document fails as malformed input instead of expanding, also when
 * the expansion happens inside an external entity.
 */
TEST(XmlBuilder, EntityAmplificationIsAParseError)
{
    std::string entities = "<!ENTITY l0 'lol'>\n";
    for (int i = 1; i <= 9; ++i) {
        entities += "<!ENTITY l" + std::to_string(i) + " '";
        for (int j = 0; j < 10; ++j)
            entities += "&l" + std::to_string(i - 1) + ";";
        entities += "'>\n";
    }
    const build_result direct = build("<!DOCTYPE r [" + entities + "]><r>&l9;</r>");
    EXPECT_EQ(direct.code, 0x10000u);

    entity_directory dir;
    dir.write("bomb.xml", "<b>&l9;</b>");
    const build_result external
        = build("<!DOCTYPE r [" + entities + "<!ENTITY bomb SYSTEM 'bomb.xml'>]><r>&bomb;<after/></r>");
    EXPECT_EQ(external.code, 0x10000u);
}

/*
 * The builder's references: after xml_builder_destroy only the caller's
 * reference to the document remains, and releasing it frees every block the
 * build allocated.
 */
TEST(XmlBuilder, DestroyLeavesTheCallerTheOnlyReference)
{
    live_block_counter blocks;
    {
        dom_document* raw = nullptr;
        xml_builder* builder = xml_builder_create(nullptr, nullptr, nullptr, nullptr, &raw);
        ASSERT_NE(builder, nullptr);
        node_handle<dom_document> document = node_handle<dom_document>::adopt(raw);
        EXPECT_EQ(raw->refcount, 3u); // the caller's, `document` and `current`
        EXPECT_EQ(xml_builder_parse_chunk(builder, "<a><b/>", 7), XML_BUILDER_OK);
        xml_builder_destroy(builder); // part-way through the document
        EXPECT_EQ(raw->refcount, 1u);
        EXPECT_EQ(dump_tree(raw), "DOCUMENT\n  ELEMENT a\n    ELEMENT b\n");
    }
    EXPECT_EQ(blocks.leaked(), 0);
}

// Every message the builder sends when memory runs out, as recorded.
const std::set<std::string> out_of_memory_messages = {
    "critical: No memory for parser",
    "critical: Failed creating document",
    "critical: No memory for namespace name",
    "critical: No memory for tag name",
    "critical: Failed to create element 'svg'",
    "critical: Failed to create element 'g'",
    "critical: No memory for attr namespace",
    "critical: No memory for attribute name",
    "critical: No memory for attribute value",
    "critical: No memory for setting attribute",
    "critical: No memory for cdata section contents",
    "critical: No memory for cdata section",
    "error: Failed attaching cdata section",
    "critical: No memory for comment data",
    "critical: No memory for comment node",
    "critical: Failed to create document type",
    "error: XML_Parse failed: 0",
};

/*
 * Out of memory at every allocation of a build (builder, parser, document,
 * names, values, nodes, Expat's own memory): every message path of the
 * table is reached, nothing leaks, the tree is always a well-formed prefix
 * of the full one (dropped parts aside), and a failure is never silent: a
 * run that had an allocation fail either reports it (and then answers
 * xml_builder_out_of_memory) or builds the full tree.
 */
TEST(XmlBuilder, OutOfMemoryAtEveryAllocation)
{
    constexpr char xml[] = "<!DOCTYPE svg PUBLIC 'p' 's'><!--c-->"
                           "<svg xmlns='http://www.w3.org/2000/svg' xmlns:x='http://www.w3.org/1999/xlink'"
                           " x:href='#a' w='1'>t&amp;t<![CDATA[cd]]><g/></svg>";
    const build_result full = build(xml);
    ASSERT_EQ(full.code, XML_BUILDER_OK);
    // Filled outside the sweep: marking a message seen allocates nothing.
    std::map<std::string, bool> seen;
    for (const std::string& message : out_of_memory_messages)
        seen[message] = false;
    std::string unexpected;
    unexpected.reserve(4096);
    sweep_allocation_failures([&] {
        const build_result result = build(xml);
        if (!memory_fail_fired())
            return;
        for (int i = 0; i < result.log.count; ++i) {
            const std::string_view message(result.log.texts[i]);
            bool known = false;
            for (auto& [text, flag] : seen) {
                if (text == message)
                    flag = known = true;
            }
            if (!known && unexpected.size() + message.size() < unexpected.capacity())
                unexpected.append(message).append("\n");
        }
        // Every message here comes from a lack of memory; a tree that lost
        // something says so. (Expat itself may report its lack of memory as
        // another error, such as an unbound prefix: the parse fails then.)
        if (result.created && result.code == XML_BUILDER_OK) {
            EXPECT_EQ(result.out_of_memory, result.log.count != 0) << result.log.texts[0];
        }
        if (result.log.count == 0) {
            EXPECT_EQ(result.tree, full.tree);
        }
        if (!result.created) {
            EXPECT_EQ(result.log.count, 1);
        }
    });
    for (const auto& [message, flag] : seen)
        EXPECT_TRUE(flag) << "never sent: " << message;
    EXPECT_EQ(unexpected, "");
}

} // namespace
