#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Exception.h"

#include <memory>
#include <string_view>

namespace pugi {
struct xml_node_struct;
class xml_document;
} // namespace pugi

// XML text that does not parse, or a value the document cannot carry.
class EXmlError : public Exception {
 public:
  using Exception::Exception;
};

// One element of a TXmlDocument: a handle, valid while the element is in its document. A null
// handle answers empty names and values and has no children.
class TXmlElement {
 public:
  TXmlElement() = default;

  explicit operator bool() const { return node_ != nullptr; }
  friend bool operator==(const TXmlElement&, const TXmlElement&) = default;

  AnsiString Name() const;
  void SetName(std::string_view name);
  // The element's text; empty when it holds elements.
  AnsiString Value() const;
  bool HasValue() const;
  // Replaces the element's text, keeping its element children. EXmlError for a NUL byte.
  void SetValue(std::string_view value);

  // Element children only, in document order.
  int ChildCount() const;
  TXmlElement Child(int index) const; // null outside 0..ChildCount-1
  TXmlElement FirstChild() const;
  TXmlElement NextSibling() const;
  bool HasChildren() const { return static_cast<bool>(FirstChild()); }
  // The first element child of exactly that name (letter case significant); null when none.
  TXmlElement FindChild(std::string_view name) const;
  TXmlElement Parent() const; // null for the root
  TXmlElement AddChild(std::string_view name);
  void RemoveChild(TXmlElement child);

 private:
  friend class TXmlDocument;
  explicit TXmlElement(pugi::xml_node_struct* node) : node_(node) {}

  pugi::xml_node_struct* node_ = nullptr;
};

// An XML document of Windows-1250 text. As text it carries a declaration naming windows-1250, so
// what it writes is read back with every value exactly as it was: blanks alone or around a value,
// tabs, line breaks of every kind and control characters.
class TXmlDocument {
 public:
  TXmlDocument();
  ~TXmlDocument();
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  void Clear();
  TXmlElement Root() const; // null in an empty document
  // Names the root, making it when the document is empty.
  TXmlElement SetRootName(std::string_view name);

  // EXmlError when a name or value holds a byte without a Windows-1250 character.
  AnsiString SaveToText() const;
  // Replaces the document; EXmlError for text that does not parse or holds a byte or reference
  // without a Windows-1250 character, and the document is empty then.
  void LoadFromText(std::string_view text);

 private:
  std::unique_ptr<pugi::xml_document> document_;
  mutable std::size_t sizeHint_ = 4096;
};
