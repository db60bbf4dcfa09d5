#pragma once
// ql-internal: game code cannot include this header. A platform header is kept out of the
// game's include path when one of its lines starts with "// ql-internal"; every other one is public.
// Every live instance of a component type, for the engine steps that walk them each frame
// (visibility, layout, animation). Constructors enlist, destructors swap themselves out.
#include <cstddef>
#include <vector>

namespace ql::detail {

// Never destroyed: components freed during static teardown must still find their list.
template <class T>
std::vector<T*>& InstanceList() {
  static auto* list = new std::vector<T*>();
  return *list;
}

template <class T>
void Enlist(T* self, size_t& slot) {
  auto& list = InstanceList<T>();
  slot = list.size();
  list.push_back(self);
}

template <class T>
void Unlist(T* self, size_t slot, size_t T::*slotMember) {
  auto& list = InstanceList<T>();
  if (slot < list.size() && list[slot] == self) {
    list[slot] = list.back();
    list[slot]->*slotMember = slot;
    list.pop_back();
  }
}

}  // namespace ql::detail
