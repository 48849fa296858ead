/*
 * Puts a tray icon with a menu on the session bus as a StatusNotifierItem, while libdbusmenu
 * serves the menu itself. Creation builds the menu first, then exports the item, asks for a bus
 * name and starts looking out for the watcher. From there the main loop drives it: registration
 * waits until the name is granted and a watcher is present, and hosts then fetch icon and texts
 * through property reads. A chosen menu entry comes back as a signal, which passes the entry's id
 * to the handler in the TrayIcon.
 */
#include "shell/accelerator.h"
#include "shell/gtk/desktop/desktop_facilities.h"
#include "shell/gtk/glib/gobject.h"

#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace pellora::shell::gtk {

namespace {

constexpr const char* item_path = "/StatusNotifierItem";
// Used twice, by the menu server and by the Menu property; the two must agree or a host looks for
// the menu where nothing is exported.
constexpr const char* menu_path = "/MenuBar";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
// Key under which each menu item carries its own id, written in build_menu() and read back in
// on_item_activated().
constexpr const char* item_id_key = "pellora-menu-item-id";

// GDBus answers only for what is declared here, so a new property needs both a line in this XML
// and a branch in property().
constexpr const char* item_introspection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The protocol wants ARGB32 in network byte order: A, R, G, B for every pixel.
GVariant* icon_pixmaps(const Icon& icon)
{
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    std::size_t pixels = std::size_t(icon.width) * icon.height;
    // The buffer must hold exactly four bytes per pixel: a 2x1 icon needs 8. Any other size, or an
    // empty icon, leaves the array empty but still of the type the property declares.
    if (pixels > 0 && icon.rgba.size() == pixels * 4) {
        std::string argb(pixels * 4, '\0');
        for (std::size_t i = 0; i < pixels; ++i) {
            // Alpha moves from last place to first and the colours shift up by one: the RGBA bytes
            // 10 20 30 255 become 255 10 20 30.
            argb[4 * i] = static_cast<char>(icon.rgba[4 * i + 3]);
            argb[4 * i + 1] = static_cast<char>(icon.rgba[4 * i]);
            argb[4 * i + 2] = static_cast<char>(icon.rgba[4 * i + 1]);
            argb[4 * i + 3] = static_cast<char>(icon.rgba[4 * i + 2]);
        }
        // The fixed array copies the bytes, so `argb` may go at the end of the block; `@ay` then
        // takes that finished variant as it is.
        g_variant_builder_add(&pixmaps, "(ii@ay)", gint32(icon.width), gint32(icon.height),
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
    }
    return g_variant_builder_end(&pixmaps);
}

// The shortcut as dbusmenu shows it: [["Control", "Shift", "N"]].
Result<GVariant*> shortcut_property(std::string_view accelerator_text)
{
    // Parsed before any builder is started, so a failure here leaves no half-filled builder to
    // clear.
    auto accelerator = parse_accelerator(accelerator_text);
    if (!accelerator)
        return fail(accelerator.error());
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
    // The temporary string ends the name with a null and lives until the call is over; the builder
    // keeps its own copy. Modifiers keep their parsed order and the key comes last.
    for (Modifier modifier : accelerator->modifiers)
        g_variant_builder_add(&keys, "s", std::string(modifier_name(modifier)).c_str());
    g_variant_builder_add(&keys, "s", accelerator->key.c_str());
    GVariantBuilder combinations;
    g_variant_builder_init(&combinations, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&combinations, g_variant_builder_end(&keys));
    return g_variant_builder_end(&combinations);
}

// Hands its own address to GDBus and to the menu signals, so it lives on the heap and never moves.
// The order of the members matters: they are destroyed from the last up, so the signal handlers go
// before the menu, and the menu before the connection.
class DbusStatusNotifierTray final : public StatusNotifierTray {
public:
    static Result<std::unique_ptr<StatusNotifierTray>> create(TrayIcon tray);
    ~DbusStatusNotifierTray() override;

private:
    explicit DbusStatusNotifierTray(TrayIcon tray) : m_tray(std::move(tray)) {}

    Status build_menu();
    Status export_item();
    void register_with_watcher();

    GVariant* property(std::string_view name) const;

    static void on_method_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                               const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path,
                                     const char* interface, const char* name, GError** error, gpointer self);
    static void on_item_activated(DbusmenuMenuitem* item, guint timestamp, gpointer self);

    // Kept for the whole life of the tray: property reads and menu events draw on it long after
    // creation.
    TrayIcon m_tray;
    std::string m_bus_name;
    GObjectPtr<GDBusConnection> m_connection;
    // This id and the two below are 0 until their step has succeeded; the destructor undoes just
    // those that are set.
    guint m_registration = 0;
    guint m_name_owner = 0;
    guint m_watcher = 0;
    bool m_name_owned = false;
    bool m_watcher_present = false;
    bool m_watcher_known = false;  // whether the watcher has been seen or missed once
    GObjectPtr<DbusmenuMenuitem> m_menu_root;
    GObjectPtr<DbusmenuServer> m_menu_server;
    std::vector<SignalConnection> m_item_activations;
};

Result<std::unique_ptr<StatusNotifierTray>> DbusStatusNotifierTray::create(TrayIcon tray)
{
    // The constructor is private, hence plain `new`. When a later step fails, the pointer destroys
    // the partly built tray.
    std::unique_ptr<DbusStatusNotifierTray> item(new DbusStatusNotifierTray(std::move(tray)));
    if (auto built = item->build_menu(); !built)
        return fail(built.error());
    if (auto exported = item->export_item(); !exported)
        return fail(exported.error());
    return item;
}

DbusStatusNotifierTray::~DbusStatusNotifierTray()
{
    // The watch, the name and the object all call back with `this`, so they end here, in the
    // reverse order of their making and while m_connection still exists.
    if (m_watcher)
        g_bus_unwatch_name(m_watcher);
    if (m_name_owner)
        g_bus_unown_name(m_name_owner);
    if (m_registration)
        g_dbus_connection_unregister_object(m_connection.get(), m_registration);
}

Status DbusStatusNotifierTray::build_menu()
{
    m_menu_root = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    for (const MenuEntry& entry : m_tray.menu) {
        auto owned = GObjectPtr<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
        DbusmenuMenuitem* item = owned.get();
        // The root takes a reference of its own, so the item stays alive when `owned` lets go at
        // the end of this pass.
        dbusmenu_menuitem_child_append(m_menu_root.get(), item);
        if (std::holds_alternative<MenuSeparator>(entry)) {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
            // A separator gets no label, id or signal handler, and so never reaches
            // on_item_activated().
            continue;
        }
        const auto& menu_item = std::get<MenuItem>(entry);
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, menu_item.label.c_str());
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, menu_item.enabled);
        if (menu_item.accelerator) {
            auto shortcut = shortcut_property(*menu_item.accelerator);
            // One accelerator that cannot be parsed fails the whole tray, as create() passes the
            // error on.
            if (!shortcut)
                return fail(shortcut.error());
            dbusmenu_menuitem_property_set_variant(item, DBUSMENU_MENUITEM_PROP_SHORTCUT, *shortcut);
        }
        // The item owns this copy of the id and frees it with g_free when it is destroyed.
        g_object_set_data_full(G_OBJECT(item), item_id_key, g_strdup(menu_item.id.c_str()), g_free);
        m_item_activations.emplace_back(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated),
                                        this);
    }
    // The server gets its root only once the tree is complete, so no host sees a half-built menu.
    m_menu_server = GObjectPtr<DbusmenuServer>::adopt(dbusmenu_server_new(menu_path));
    dbusmenu_server_set_root(m_menu_server.get(), m_menu_root.get());
    return {};
}

Status DbusStatusNotifierTray::export_item()
{
    GError* raw_error = nullptr;
    m_connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
    if (!m_connection)
        return fail(std::string("Tray unavailable: no session bus: ") + GErrorPtr(raw_error)->message);

    // Parsed once and kept for the life of the process, like the interface it describes.
    static GDBusNodeInfo* introspection = g_dbus_node_info_new_for_xml(item_introspection, nullptr);
    // The empty third entry is the property setter: every property in the XML is read-only.
    static const GDBusInterfaceVTable vtable{&on_method_call, &on_get_property, nullptr, {}};
    // The object is exported before the name is requested, so a host that hears of the item finds
    // it already answering. An id of 0 means failure.
    m_registration = g_dbus_connection_register_object(m_connection.get(), item_path, introspection->interfaces[0],
                                                       &vtable, this, nullptr, &raw_error);
    if (!m_registration)
        return fail(std::string("Tray unavailable: ") + GErrorPtr(raw_error)->message);

    // The item is announced under its own name; the watcher may come and go while the program runs
    // (a panel restarting), so every appearance of it gets the item again.
    static int instance = 0;
    // Process id and counter keep the name unique: the first tray of process 4321 is
    // org.kde.StatusNotifierItem-4321-1, a second one in the same process ends in -2.
    m_bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++instance);
    // Only starts the request; the outcome arrives through the main loop, after create() has
    // returned.
    m_name_owner = g_bus_own_name_on_connection(
        m_connection.get(), m_bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, gpointer self) {
            auto* tray = static_cast<DbusStatusNotifierTray*>(self);
            tray->m_name_owned = true;
            tray->register_with_watcher();
        },
        nullptr, this, nullptr);
    // GDBus calls one of the two handlers soon after the start, even when nothing changes, so a
    // missing watcher is noticed as well.
    m_watcher = g_bus_watch_name_on_connection(
        m_connection.get(), watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, gpointer self) {
            auto* tray = static_cast<DbusStatusNotifierTray*>(self);
            tray->m_watcher_present = true;
            // Marks the first answer as given, so that a watcher which vanishes later does not
            // trigger the message meant for the start.
            tray->m_watcher_known = true;
            tray->register_with_watcher();
        },
        +[](GDBusConnection*, const char*, gpointer self) {
            auto* tray = static_cast<DbusStatusNotifierTray*>(self);
            // Holds back registration until the next appearance, which sets the flag again and
            // repeats the call.
            tray->m_watcher_present = false;
            // Said once, at start: a panel that restarts later comes back by itself.
            if (!std::exchange(tray->m_watcher_known, true))
                std::fprintf(stderr, "no tray host is running: the tray icon appears when one starts; until then "
                                     "New Note, Show All Notes, Hide All Notes, All Notes and Quit are on the "
                                     "command line (pellora --help)\n");
        },
        this, nullptr);
    return {};
}

void DbusStatusNotifierTray::register_with_watcher()
{
    // The name and the watcher may arrive in either order, and each handler calls this. The first
    // call returns here, the second one registers.
    if (!m_name_owned || !m_watcher_present)
        return;
    // Does not block the main loop. The reply handler is given no pointer to the tray, so a reply
    // that comes after the tray is gone touches nothing of it.
    g_dbus_connection_call(
        m_connection.get(), watcher_name, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
        g_variant_new("(s)", m_bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        +[](GObject* connection, GAsyncResult* result, gpointer) {
            GError* raw_error = nullptr;
            if (!GVariantPtr(g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &raw_error)))
                g_warning("The tray watcher refused the tray icon: %s", GErrorPtr(raw_error)->message);
        },
        nullptr);
}

// Makes a new floating value for each read, of the type the XML declares for that name; null means
// the name is unknown.
GVariant* DbusStatusNotifierTray::property(std::string_view name) const
{
    if (name == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
        return g_variant_new_string(m_tray.id.c_str());
    if (name == "Title")
        return g_variant_new_string(m_tray.tooltip.c_str());
    if (name == "Status")
        return g_variant_new_string("Active");
    if (name == "WindowId")
        return g_variant_new_int32(0);
    if (name == "IconPixmap")
        return icon_pixmaps(m_tray.image);
    // An empty icon has no pixels, so icon_pixmaps() gives an empty array of the right type.
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return icon_pixmaps({});
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName")
        return g_variant_new_string("");
    // The four parts are icon name, pixmaps, title and description; the tooltip text goes in as
    // the title.
    if (name == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", icon_pixmaps(m_tray.image), m_tray.tooltip.c_str(), "");
    if (name == "ItemIsMenu")
        return g_variant_new_boolean(m_tray.menu_on_left_click);
    if (name == "Menu")
        return g_variant_new_object_path(menu_path);
    return nullptr;
}

// With ItemIsMenu the host opens the menu on either click; the clicks themselves do nothing more.
void DbusStatusNotifierTray::on_method_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                                            GVariant*, GDBusMethodInvocation* invocation, gpointer)
{
    // None of the declared methods has an out argument, so null, an empty reply, fits them all.
    // Without a reply the caller would wait until its call times out.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* DbusStatusNotifierTray::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                                  const char* name, GError** error, gpointer self)
{
    GVariant* value = static_cast<DbusStatusNotifierTray*>(self)->property(name);
    // GDBus expects an error to be set exactly when the getter gives null.
    if (!value)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s on %s", name, item_interface);
    return value;
}

void DbusStatusNotifierTray::on_item_activated(DbusmenuMenuitem* item, guint, gpointer self)
{
    auto* tray = static_cast<DbusStatusNotifierTray*>(self);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), item_id_key));
    // The id belongs to the item and is only lent for the call; a handler that needs it longer
    // must copy it.
    if (id && tray->m_tray.on_menu_event)
        tray->m_tray.on_menu_event(id);
}

}

Result<std::unique_ptr<StatusNotifierTray>> create_status_notifier_tray(TrayIcon tray)
{
    return DbusStatusNotifierTray::create(std::move(tray));
}

}
