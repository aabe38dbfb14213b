#include "platform/xml/XmlDocument.h"

#include "platform/rtl/NumberText.h"

#include <algorithm>
#include <pugixml.hpp>

namespace {

pugi::xml_node Node(pugi::xml_node_struct* node) {
  return pugi::xml_node(node);
}

bool IsText(const pugi::xml_node& node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

pugi::xml_node FirstElement(pugi::xml_node node) {
  while (node && node.type() != pugi::node_element)
    node = node.next_sibling();
  return node;
}

// The document keeps Windows-1250 bytes as they are: text comes and goes without conversion, and
// is checked whole, as it is read and once it is written.
void CheckText(std::string_view text, const AnsiString& failure) {
  try {
    CheckAnsiText(text);
  } catch (const EEncodingError& error) {
    throw EXmlError(failure + error.Message());
  }
}

// A character reference gives UTF-8 in a parsed node; the document's own bytes are Windows-1250.
// The walk is the parser's own, without recursion however deep the text nests.
struct TNodesFromUtf8 : pugi::xml_tree_walker {
  bool for_each(pugi::xml_node& node) override {
    if (*node.name())
      node.set_name(Utf8ToAnsi(node.name()).c_str());
    if (*node.value())
      node.set_value(Utf8ToAnsi(node.value()).c_str());
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      a.set_name(Utf8ToAnsi(a.name()).c_str());
      a.set_value(Utf8ToAnsi(a.value()).c_str());
    }
    return true;
  }
};

// Parsing keeps a whitespace-only text when it is its element's only content, so a lone blank
// survives while the indentation between elements does not become text.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

} // namespace

AnsiString TXmlElement::Name() const {
  return node_ ? AnsiString(Node(node_).name()) : AnsiString();
}

void TXmlElement::SetName(std::string_view name) {
  if (node_)
    Node(node_).set_name(std::string(name).c_str());
}

bool TXmlElement::HasValue() const {
  for (pugi::xml_node child = Node(node_).first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element)
      return false;
    if (IsText(child) && *child.value())
      return true;
  }
  return false;
}

AnsiString TXmlElement::Value() const {
  // Mostly a value is one text node, taken without gathering it first.
  if (const pugi::xml_node only = Node(node_).first_child();
      only && IsText(only) && !only.next_sibling())
    return AnsiString(only.value());
  AnsiString text;
  for (pugi::xml_node child = Node(node_).first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element)
      return {};
    if (IsText(child))
      text += child.value();
  }
  return text;
}

void TXmlElement::SetValue(std::string_view value) {
  if (!node_)
    return;
  if (value.find('\0') != std::string_view::npos)
    throw EXmlError("Wartość z bajtem 0 nie mieści się w XML."_a);
  pugi::xml_node node = Node(node_);
  for (pugi::xml_node child = node.first_child(); child;) {
    const pugi::xml_node next = child.next_sibling();
    if (IsText(child))
      node.remove_child(child);
    child = next;
  }
  if (value.empty())
    return;
  node.prepend_child(pugi::node_pcdata).set_value(value.data(), value.size());
}

int TXmlElement::ChildCount() const {
  int count = 0;
  for (TXmlElement child = FirstChild(); child; child = child.NextSibling())
    ++count;
  return count;
}

TXmlElement TXmlElement::Child(int index) const {
  TXmlElement child = index >= 0 ? FirstChild() : TXmlElement();
  for (; child && index > 0; --index)
    child = child.NextSibling();
  return child;
}

TXmlElement TXmlElement::FirstChild() const {
  return TXmlElement(FirstElement(Node(node_).first_child()).internal_object());
}

TXmlElement TXmlElement::NextSibling() const {
  return TXmlElement(FirstElement(Node(node_).next_sibling()).internal_object());
}

TXmlElement TXmlElement::FindChild(std::string_view name) const {
  for (TXmlElement child = FirstChild(); child; child = child.NextSibling())
    if (name == Node(child.node_).name())
      return child;
  return {};
}

TXmlElement TXmlElement::Parent() const {
  const pugi::xml_node parent = Node(node_).parent();
  return parent.type() == pugi::node_element ? TXmlElement(parent.internal_object())
                                             : TXmlElement();
}

TXmlElement TXmlElement::AddChild(std::string_view name) {
  if (!node_)
    return {};
  pugi::xml_node child = Node(node_).append_child(pugi::node_element);
  child.set_name(std::string(name).c_str());
  return TXmlElement(child.internal_object());
}

void TXmlElement::RemoveChild(TXmlElement child) {
  if (node_ && child.node_)
    Node(node_).remove_child(Node(child.node_));
}

TXmlDocument::TXmlDocument() : document_(std::make_unique<pugi::xml_document>()) {}

TXmlDocument::~TXmlDocument() = default;

void TXmlDocument::Clear() {
  document_->reset();
}

TXmlElement TXmlDocument::Root() const {
  return TXmlElement(document_->document_element().internal_object());
}

TXmlElement TXmlDocument::SetRootName(std::string_view name) {
  pugi::xml_node root = document_->document_element();
  if (!root)
    root = document_->append_child(pugi::node_element);
  root.set_name(std::string(name).c_str());
  return TXmlElement(root.internal_object());
}

AnsiString TXmlDocument::SaveToText() const {
  struct Collector : pugi::xml_writer {
    AnsiString text = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n";
    void write(const void* data, std::size_t size) override {
      // A carriage return can only come from a value; as a reference it survives any parser's
      // line-end normalisation.
      std::string_view chunk(static_cast<const char*>(data), size);
      for (std::size_t cr = chunk.find('\r'); cr != std::string_view::npos; cr = chunk.find('\r')) {
        text.append(chunk.substr(0, cr)).append("&#13;");
        chunk.remove_prefix(cr + 1);
      }
      text.append(chunk);
    }
  } collector;
  // A document is mostly saved again at about its last size; growing a large text step by step
  // costs more in copies and fresh pages than the writing itself.
  collector.text.reserve(sizeHint_);
  // The parser's writer copies bytes beyond ASCII as they are, as the document keeps them.
  document_->save(collector, "  ", pugi::format_indent | pugi::format_no_declaration,
                  pugi::encoding_utf8);
  CheckText(collector.text, "Tekstu nie można zapisać w XML: "_a);
  sizeHint_ = collector.text.size() + collector.text.size() / 8;
  return std::move(collector.text);
}

void TXmlDocument::LoadFromText(std::string_view text) {
  Clear();
  const AnsiString unreadable = "Tekstu XML nie można odczytać: "_a;
  CheckText(text, unreadable);
  // The parser copies bytes it does not understand as they are, so Windows-1250 text parses as
  // it is; only a reference to a character can bring a character beyond ASCII through it.
  const bool references = text.find("&#") != std::string_view::npos;
  const std::string converted = references ? AnsiToUtf8(text) : std::string();
  const std::string_view parsed = references ? std::string_view(converted) : text;
  const pugi::xml_parse_result result =
      document_->load_buffer(parsed.data(), parsed.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) {
    Clear();
    throw EXmlError("Błędny tekst XML: "_a + AnsiString(result.description()) + " (bajt "_a +
                    IntToStr(result.offset + 1) + ").");
  }
  // The parser takes a fragment of several elements too; a document has one root.
  if (FirstElement(document_->document_element().next_sibling())) {
    Clear();
    throw EXmlError("Tekst XML ma więcej niż jeden element główny."_a);
  }
  if (references) {
    try {
      TNodesFromUtf8 walker;
      document_->traverse(walker);
    } catch (const EEncodingError& error) {
      Clear();
      throw EXmlError(unreadable + error.Message());
    }
  }
}
