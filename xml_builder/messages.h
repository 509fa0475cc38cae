// The texts the XML document builder sends through its message callback
// (internal). Severity and cause of each are given beside it.
#pragma once

// Critical: the builder record or the parser cannot be created.
inline constexpr const char* xml_builder_msg_no_memory_parser = "No memory for parser";
// Critical: createDocument fails.
inline constexpr const char* xml_builder_msg_create_document_failed = "Failed creating document";
// Critical: the namespace string of an element.
inline constexpr const char* xml_builder_msg_no_memory_namespace = "No memory for namespace name";
// Critical: the local-name string of an element.
inline constexpr const char* xml_builder_msg_no_memory_tag_name = "No memory for tag name";
// Critical: element creation fails (argument: the local name).
inline constexpr const char* xml_builder_msg_create_element_failed = "Failed to create element '%s'";
// Critical: the namespace string of an attribute.
inline constexpr const char* xml_builder_msg_no_memory_attr_namespace = "No memory for attr namespace";
// Critical: the local-name string of an attribute.
inline constexpr const char* xml_builder_msg_no_memory_attribute_name = "No memory for attribute name";
// Critical: the value string of an attribute.
inline constexpr const char* xml_builder_msg_no_memory_attribute_value = "No memory for attribute value";
// Critical: setAttribute / setAttributeNS fails.
inline constexpr const char* xml_builder_msg_no_memory_setting_attribute = "No memory for setting attribute";
// Critical: appending an element fails.
inline constexpr const char* xml_builder_msg_no_memory_appending_child = "No memory for appending child node";
// Critical: parentNode fails at an end tag.
inline constexpr const char* xml_builder_msg_no_parent = "Unable to find a parent while closing element.";
// Critical: the string of a run of text cannot be made.
inline constexpr const char* xml_builder_msg_no_memory_cdata_contents
    = "No memory for cdata section contents";
// Critical: the last-child lookup, appendData or the text node creation fails.
inline constexpr const char* xml_builder_msg_no_memory_cdata = "No memory for cdata section";
// Error: appending a Text or CDATASection node fails.
inline constexpr const char* xml_builder_msg_attach_cdata_failed = "Failed attaching cdata section";
// Critical: the string of a comment.
inline constexpr const char* xml_builder_msg_no_memory_comment_data = "No memory for comment data";
// Critical: createComment fails.
inline constexpr const char* xml_builder_msg_no_memory_comment_node = "No memory for comment node";
// Critical: appending a comment fails.
inline constexpr const char* xml_builder_msg_attach_comment_failed = "Failed attaching comment node";
// Critical: createDocumentType fails.
inline constexpr const char* xml_builder_msg_create_doctype_failed = "Failed to create document type";
// Critical: appending the DocumentType fails.
inline constexpr const char* xml_builder_msg_attach_doctype_failed = "Failed attaching doctype";
// Error: XML_Parse returns a status other than 1 (argument: the status).
inline constexpr const char* xml_builder_msg_parse_failed = "XML_Parse failed: %d";
