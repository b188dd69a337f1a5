/*
 * The tree that a parse produces: each tag owns a null-ended array of attributes and a list of
 * child tags, and deleting a tag deletes everything below it. Lookups walk down from a tag by
 * names or by indices and return pointers borrowed from the tree. Both the array and the list stay
 * null when there is nothing to hold, so code that walks a tag must test them first.
 */
#include "XMLTag.h"

#include <cstdio>
#include <cstring>

XMLItem::~XMLItem() {
  // Both texts must come from new[], or be null.
  delete[] pName;
  delete[] pValue;
}

XMLTag::~XMLTag() {
  if (ppItemList != nullptr) {
    for (XMLItem** p = ppItemList; *p != nullptr; ++p) delete *p;
    delete[] ppItemList;
  }
  if (pChildTagList != nullptr) {
    for (XMLTag* child : *pChildTagList) delete child;
    delete pChildTagList;
  }
}

// Takes ownership of the child, which must therefore not be added to a second tag.
void XMLTag::AddChild(XMLTag* child) {
  if (pChildTagList == nullptr) pChildTagList = new std::list<XMLTag*>();
  pChildTagList->push_back(child);
}

const char* XMLTag::GetItemValue(const char* name) const {
  if (ppItemList == nullptr || name == nullptr) return nullptr;
  for (XMLItem** p = ppItemList; *p != nullptr; ++p) {
    // The first attribute of that name wins. A null result means it is absent or its value could
    // not be copied.
    if ((*p)->pName != nullptr && std::strcmp((*p)->pName, name) == 0) return (*p)->pValue;
  }
  return nullptr;
}

namespace {

// Follows `path` (ended by a null step) down from `cur`: each step goes to the
// first child that `matches` it; false when a step finds none.
template <typename Step, typename Match>
bool FollowPath(const XMLTag* cur, const Step* path, Match matches, const XMLTag*& out) {
  // Step{} is a null pointer for names and 0 for indices, so an index path ends at its first 0. A
  // null or empty path yields the starting tag itself.
  for (; path != nullptr && *path != Step{}; ++path) {
    if (cur->pChildTagList == nullptr || cur->pChildTagList->empty()) return false;
    const XMLTag* next = nullptr;
    for (const XMLTag* child : *cur->pChildTagList) {
      if (child != nullptr && matches(*child, *path)) {
        // There is no backtracking: for the path a, b the first a is taken, and the search fails
        // if that one has no b, even when a later a has.
        next = child;
        break;
      }
    }
    if (next == nullptr) return false;
    cur = next;
  }
  // Written only on success; a failed search leaves the caller's pointer as it was.
  out = cur;
  return true;
}

}  // namespace

bool XMLTag::getTag(const char* const* path, const XMLTag*& out) const {
  return FollowPath(this, path, [](const XMLTag& t, const char* name) { return t.strTagName == name; }, out);
}

bool XMLTag::getTag(const char* const* path, XMLTag*& out) {
  const XMLTag* found = nullptr;
  if (!static_cast<const XMLTag*>(this)->getTag(path, found)) return false;
  // The tag found belongs to this non-const tree, which is why const may be cast away.
  out = const_cast<XMLTag*>(found);
  return true;
}

bool XMLTag::getTag(const int* indices, const XMLTag*& out) const {
  return FollowPath(this, indices, [](const XMLTag& t, int index) { return t.nIndex == index; }, out);
}

bool XMLTag::getTag(const int* indices, XMLTag*& out) {
  const XMLTag* found = nullptr;
  if (!static_cast<const XMLTag*>(this)->getTag(indices, found)) return false;
  out = const_cast<XMLTag*>(found);
  return true;
}

void XMLTag::print(int maxDepth) const {
  int depth = 0;
  print(depth, maxDepth);
}

void XMLTag::print(int& depth, int maxDepth) const {
  // A limit of -1 prints the whole tree; a limit of 2 prints depths 0, 1 and 2.
  if (maxDepth != -1 && depth > maxDepth) return;
  for (int i = 0; i < depth; ++i) std::fputc('\t', stdout);
  std::printf("<tag = %s", strTagName.c_str());
  // depth is shared by reference through the recursion, so each path out below must undo this step
  // or later siblings would be indented too far.
  ++depth;
  if (ppItemList != nullptr) {
    for (XMLItem** p = ppItemList; *p != nullptr; ++p) {
      std::printf(" %s = %s", (*p)->pName ? (*p)->pName : "", (*p)->pValue ? (*p)->pValue : "");
    }
  }
  // With limit 0 the tag closes on its own line; the calls for its children return at once, as
  // depth is already 1.
  if (maxDepth == 0) {
    if (pChildTagList != nullptr) {
      for (const XMLTag* child : *pChildTagList) {
        if (child != nullptr) child->print(depth, maxDepth);
      }
    }
    --depth;
    std::printf(" />\n");
    return;
  }
  std::printf("\n");
  if (pChildTagList != nullptr) {
    for (const XMLTag* child : *pChildTagList) {
      if (child != nullptr) child->print(depth, maxDepth);
    }
  }
  --depth;
  for (int i = 0; i < depth; ++i) std::fputc('\t', stdout);
  std::printf("</tag>\n");
}
