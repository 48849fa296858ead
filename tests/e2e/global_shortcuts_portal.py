"""The desktop portal's global shortcuts as a desktop offers them: sessions, requests answered by
their Response signal, and the Activated and Deactivated signals of a bound shortcut. With the
argument "refuse" every request is answered as refused, with "garble" every request's Response
carries a body of the wrong form, and with "stringly" the session comes back as a string that is no
object path. Standard input drives it: "press" emits Activated and "release" Deactivated for every
bound shortcut, and "malformed" emits both with the wrong argument types. Prints "ready" once it owns its name
and one line for each call, for the test to wait on.

Run with /usr/bin/python3 and DBUS_SESSION_BUS_ADDRESS pointing at the test bus."""

import sys

from gi.repository import GLib

from stand_in import interface, say, serve, session_bus

PORTAL_XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

PORTAL_PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.GlobalShortcuts"


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    refuse = mode == "refuse"
    connection = session_bus()
    bound = []  # (session handle, shortcut id)

    def request_path(sender, options):
        token = options.get("handle_token", "t")
        return f"{PORTAL_PATH}/request/{sender[1:].replace('.', '_')}/{token}"

    def respond(path, results):
        # After the reply, as a portal does: the caller listens on the path before it calls.
        def emit():
            body = (GLib.Variant("(s)", ("garbled",)) if mode == "garble"
                    else GLib.Variant("(ua{sv})", (2 if refuse else 0, {} if refuse else results)))
            connection.emit_signal(None, path, "org.freedesktop.portal.Request", "Response", body)
            return False
        GLib.idle_add(emit)

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "CreateSession":
            (options,) = parameters.unpack()
            request = request_path(sender, options)
            session = f"{PORTAL_PATH}/session/{sender[1:].replace('.', '_')}/{options.get('session_handle_token')}"
            say("CreateSession", session)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            handle = "not a path" if mode == "stringly" else session
            respond(request, {"session_handle": GLib.Variant("s", handle)})
        elif method == "BindShortcuts":
            session, shortcuts, parent, options = parameters.unpack()
            for shortcut_id, properties in shortcuts:
                say("BindShortcuts", session, shortcut_id, repr(properties.get("description")),
                    properties.get("preferred_trigger"))
                if not refuse:
                    bound.append((session, shortcut_id))
            request = request_path(sender, options)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            respond(request, {"shortcuts": GLib.Variant("a(sa{sv})", [
                (shortcut_id, {"description": GLib.Variant("s", properties.get("description", ""))})
                for shortcut_id, properties in shortcuts])})

    def on_get_property(connection, sender, path, interface, name):
        return GLib.Variant("u", 1)

    def on_command(command):
        if command == "malformed":
            for session, shortcut_id in bound:
                for signal in ("Activated", "Deactivated"):
                    connection.emit_signal(None, PORTAL_PATH, INTERFACE, signal,
                                           GLib.Variant("(ssta{sv})", (session, shortcut_id, 0, {})))
                    connection.emit_signal(None, PORTAL_PATH, INTERFACE, signal, GLib.Variant("(s)", (session,)))
            say("malformed")
            return
        signal = {"press": "Activated", "release": "Deactivated"}[command]
        for session, shortcut_id in bound:
            connection.emit_signal(None, PORTAL_PATH, INTERFACE, signal,
                                   GLib.Variant("(osta{sv})", (session, shortcut_id, 0, {})))
            say(signal, shortcut_id)

    connection.register_object(PORTAL_PATH, interface(PORTAL_XML), on_call, on_get_property, None)
    serve(connection, "org.freedesktop.portal.Desktop", on_command)


if __name__ == "__main__":
    main()
