#pragma once

// Small owners for GLib objects: every GObject, GBytes and GVariant reference, every string and error
// GLib allocated, and every signal connection has exactly one owner that lets go of it when destroyed.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace pellora::shell::gtk {

// Owns one reference to a GObject.
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" return value).
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Adds a reference of its own; a floating reference is sunk.
    static GObjectPtr share(T* object)
    {
        if (object)
            g_object_ref_sink(object);
        return GObjectPtr(object);
    }

    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr()
    {
        if (m_object)
            g_object_unref(m_object);
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    explicit GObjectPtr(T* object) : m_object(object) {}
    T* m_object = nullptr;
};

struct GFreeDeleter {
    void operator()(void* memory) const { g_free(memory); }
};
// A string GLib allocated.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GStrvDeleter {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
// A null-terminated array of strings GLib allocated, strings and all.
using GStrvPtr = std::unique_ptr<gchar*, GStrvDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
// One reference to bytes GLib counts.
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
// One reference to a GVariant: a "transfer full" result is taken as it is, a value just made
// (floating) through `sink`.
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;
[[nodiscard]] inline GVariantPtr sink(GVariant* value)
{
    return GVariantPtr(value ? g_variant_ref_sink(value) : nullptr);
}

// A signal handler that is disconnected when its owner goes, so it never runs on a dead receiver.
// The connection keeps the instance alive until then.
class SignalConnection {
public:
    SignalConnection() = default;
    template <class Instance>
    SignalConnection(Instance* instance, const char* signal, GCallback callback, void* data)
        : m_instance(GObjectPtr<GObject>::share(G_OBJECT(instance)))
        , m_id(g_signal_connect(instance, signal, callback, data))
    {
    }
    SignalConnection(SignalConnection&&) noexcept = default;
    SignalConnection& operator=(SignalConnection&& other) noexcept
    {
        disconnect();
        m_instance = std::move(other.m_instance);
        m_id = std::exchange(other.m_id, 0);
        return *this;
    }
    ~SignalConnection() { disconnect(); }

private:
    void disconnect()
    {
        // A widget destroyed meanwhile has dropped its handlers itself.
        if (m_instance && m_id && g_signal_handler_is_connected(m_instance.get(), m_id))
            g_signal_handler_disconnect(m_instance.get(), m_id);
        m_id = 0;
    }

    GObjectPtr<GObject> m_instance;
    gulong m_id = 0;
};

}
