#pragma once

#include <gumbo.h>

namespace vertretungsbot::html {

// A template element is a node kind of its own in the parser's tree, but
// holds its children like any other element.
inline bool IsElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

inline bool IsHtmlElement(const GumboNode* node, GumboTag tag) {
  return node != nullptr && node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag &&
         node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

inline const GumboNode* Child(const GumboVector& children, unsigned index) {
  return static_cast<const GumboNode*>(children.data[index]);
}

// The children of a document or an element; null for every other kind.
inline const GumboVector* Children(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) {
    return &node->v.document.children;
  }
  return IsElement(node) ? &node->v.element.children : nullptr;
}

}  // namespace vertretungsbot::html
