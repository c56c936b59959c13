// Reference counting of the 3-D view's shared objects (textures, scene elements, meshes): a Ref<T> is
// a T with a plain count (GUI thread only); SmartRef holders add to it and the holder that brings it
// from 1 to 0 deletes the object. Scene elements and meshes derive from Ref<CObject> and are held
// directly.
#pragma once

#include <utility>

template <class T>
class Ref : public T {
 public:
  using T::T;
  Ref() = default;
  ~Ref() override = default;
  int AddRef() { return ++m_nRefCount; }
  // The new count; the object is deleted when it reaches 0 (it must then no longer be used).
  int Release() {
    const int n = --m_nRefCount;
    if (n == 0) delete this;
    return n;
  }
  int GetRefCount() const { return m_nRefCount; }

 private:
  int m_nRefCount = 0;
};

template <class T>
class SmartRef {
 public:
  SmartRef() = default;
  // The target is a Ref<T>, or an object that carries its own count (a class derived from Ref<CObject>).
  explicit SmartRef(T* p) { Assign(p); }
  SmartRef(const SmartRef& other) { Assign(other.m_p); }
  SmartRef(SmartRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  SmartRef& operator=(const SmartRef& other) {
    if (this != &other) Assign(other.m_p);
    return *this;
  }
  SmartRef& operator=(SmartRef&& other) noexcept {
    if (this != &other) {
      Release();
      m_p = std::exchange(other.m_p, nullptr);
    }
    return *this;
  }
  SmartRef& operator=(T* p) {
    Assign(p);
    return *this;
  }
  ~SmartRef() { Release(); }

  // Releases the old target first, then holds the new one.
  void Assign(T* p) {
    if (p) Counted(p)->AddRef();  // before the release: assigning the object held keeps it alive
    Release();
    m_p = p;
  }
  void Release() {
    if (m_p) Counted(std::exchange(m_p, nullptr))->Release();
  }
  auto* Get() const { return m_p ? Counted(m_p) : nullptr; }
  auto* operator->() const { return Get(); }
  auto& operator*() const { return *Get(); }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  // Decided where the holder is used, so that T may still be incomplete where the holder is declared.
  static auto* Counted(T* p) {
    if constexpr (requires { p->AddRef(); })
      return p;
    else
      return static_cast<Ref<T>*>(p);
  }
  T* m_p = nullptr;
};
