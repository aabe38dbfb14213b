/*
 * Keeps the layout factory slot in one function-local static.
 */
#include "fields/JDBLayout.h"

TLayoutFactory& LayoutFactory() {
  static TLayoutFactory slot = nullptr;
  return slot;
}

void StartLayoutFactorySlot() {
  LayoutFactory() = nullptr;
}
