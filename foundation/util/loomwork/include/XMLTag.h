#pragma once
// The plain tree a static-description file is read into: one XMLTag per
// element, one XMLItem per attribute. A tag owns its items and its subtree.

#include <list>
#include <string>

class XMLItem {
 public:
  XMLItem() = default;
  ~XMLItem();
  XMLItem(const XMLItem&) = delete;
  XMLItem& operator=(const XMLItem&) = delete;

  int nIndex = -1;
  char* pName = nullptr;   // owned copy (array)
  char* pValue = nullptr;  // owned copy (array)
};

class XMLTag {
 public:
  XMLTag() = default;
  ~XMLTag();
  XMLTag(const XMLTag&) = delete;
  XMLTag& operator=(const XMLTag&) = delete;

  // Follows a null-terminated array of element names downwards, taking at
  // each level the first child of exactly that name; an empty path gives this
  // tag. True and `out` set when the whole path was found.
  bool getTag(const char* const* path, const XMLTag*& out) const;
  bool getTag(const char* const* path, XMLTag*& out);
  // The same over a 0-terminated array of indices, matching children by
  // nIndex (which only trees built with indices carry).
  bool getTag(const int* indices, const XMLTag*& out) const;
  bool getTag(const int* indices, XMLTag*& out);

  // Writes the subtree to standard output; maxDepth -1 means no limit.
  void print(int maxDepth) const;
  void print(int& depth, int maxDepth) const;

  // Appends a child (taken over), creating the child list when needed.
  void AddChild(XMLTag* child);
  // The value of the first item of that name, or null.
  const char* GetItemValue(const char* name) const;

  int nIndex = -1;
  std::string strTagName;
  // Owned items in file order, ended by a null slot; null without attributes.
  XMLItem** ppItemList = nullptr;
  // Owned children in document order; null until the first child is added.
  std::list<XMLTag*>* pChildTagList = nullptr;
};
