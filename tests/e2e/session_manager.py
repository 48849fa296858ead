"""A desktop session manager as GNOME's speaks to the programs of a session: it registers them as
clients, keeps their inhibitors, and ends the session when a line "end" arrives on standard input:
QueryEndSession to every client, then, once every client has answered and every inhibitor is
released, EndSession. Prints "ready" once it owns its name and one line for each step, for the test
to wait on.

Run with /usr/bin/python3 and DBUS_SESSION_BUS_ADDRESS pointing at the test bus."""

from gi.repository import GLib

from stand_in import interface, say, serve, session_bus

MANAGER_XML = """
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="UnregisterClient"><arg type="o" direction="in"/></method>
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="u" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="Uninhibit"><arg type="u" direction="in"/></method>
    <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
  </interface>
</node>
"""

CLIENT_XML = """
<node>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse"><arg type="b" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="QueryEndSession"><arg type="u"/></signal>
    <signal name="EndSession"><arg type="u"/></signal>
    <signal name="CancelEndSession"/>
    <signal name="Stop"/>
  </interface>
</node>
"""

MANAGER_PATH = "/org/gnome/SessionManager"
CLIENT_INTERFACE = "org.gnome.SessionManager.ClientPrivate"


def main():
    connection = session_bus()
    client_interface = interface(CLIENT_XML)
    clients, inhibitors, unanswered = [], {}, set()
    ending = [False]

    def emit(path, signal):
        connection.emit_signal(None, path, CLIENT_INTERFACE, signal,
                               GLib.Variant("(u)", (0,)) if signal.endswith("Session") else None)
        say(signal, path)

    def end_when_free():
        if ending[0] and not unanswered and not inhibitors:
            ending[0] = False
            for path in clients:
                emit(path, "EndSession")

    def on_client_call(connection, sender, path, interface, method, parameters, invocation):
        will_quit, _ = parameters.unpack()
        say("EndSessionResponse", path, will_quit)
        unanswered.discard(path)
        invocation.return_value(None)
        end_when_free()

    def on_manager_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "RegisterClient":
            client = f"/org/gnome/SessionManager/Client{len(clients) + 1}"
            connection.register_object(client, client_interface, on_client_call, None, None)
            clients.append(client)
            say("RegisterClient", parameters[0], client)
            invocation.return_value(GLib.Variant("(o)", (client,)))
        elif method == "Inhibit":
            cookie = len(inhibitors) + 1
            inhibitors[cookie] = parameters[2]
            say("Inhibit", cookie, parameters[2])
            invocation.return_value(GLib.Variant("(u)", (cookie,)))
        elif method == "Uninhibit":
            inhibitors.pop(parameters[0], None)
            say("Uninhibit", parameters[0])
            invocation.return_value(None)
            end_when_free()
        elif method == "IsInhibited":
            invocation.return_value(GLib.Variant("(b)", (bool(inhibitors),)))
        else:
            if method == "UnregisterClient" and parameters[0] in clients:
                clients.remove(parameters[0])
            say(method, *parameters.unpack())
            invocation.return_value(None)

    def on_command(command):
        if command == "end":
            ending[0] = True
            unanswered.update(clients)
            for path in clients:
                emit(path, "QueryEndSession")

    connection.register_object(MANAGER_PATH, interface(MANAGER_XML), on_manager_call, None, None)
    serve(connection, "org.gnome.SessionManager", on_command)


if __name__ == "__main__":
    main()
