"""A notification server that never answers Notify: owns org.freedesktop.Notifications on the
session bus, announces plain bodies, and holds every Notify call unanswered. Prints "ready" once it
owns the name and "Notify <body>" for each call it holds, for the test to wait on.

Run with /usr/bin/python3 and DBUS_SESSION_BUS_ADDRESS pointing at the test bus."""

from gi.repository import GLib

from stand_in import interface, say, serve, session_bus

SERVER_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>
"""


def main():
    connection = session_bus()
    held = []  # unanswered calls stay referenced, so nothing ever replies for them

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        else:
            held.append(invocation)
            say("Notify", parameters[4])

    connection.register_object("/org/freedesktop/Notifications", interface(SERVER_XML), on_call, None, None)
    serve(connection, "org.freedesktop.Notifications")


if __name__ == "__main__":
    main()
