// Who frees what: heap data that GLib frees through a notify, and GObject
// references held by C++ objects. Locals use g_autoptr and g_autofree.
#pragma once

#include <glib-object.h>

#include <memory>

namespace norla::shell::gtk {

// Frees a signal handler's data when the handler goes.
template <class T>
void delete_closure_data(gpointer data, GClosure*) {
  delete static_cast<T*>(data);
}

// Frees the data of an object key or a source when it goes.
template <class T>
void delete_data(gpointer data) {
  delete static_cast<T*>(data);
}

// Connects `handler` with `data`, which the connection owns from then on.
template <class T>
gulong connect_owning(gpointer instance, const char* signal, GCallback handler, T* data) {
  return g_signal_connect_data(instance, signal, handler, data, delete_closure_data<T>, GConnectFlags{});
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// One reference to a GObject, dropped with its holder.
template <class T>
using ObjectRef = std::unique_ptr<T, ObjectUnref>;

// Takes a reference of its own to `object`; null stays null.
template <class T>
ObjectRef<T> ref_object(T* object) {
  return ObjectRef<T>(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

}  // namespace norla::shell::gtk
