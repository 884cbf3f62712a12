// Not bound: its components are instantiated by loaders and navigators, which 6.4 refuses
// for bound components.
import QtQuick
import QtQuick.Controls
import Teko

// A stack of screens that also opens the program's named routes ("/logs", "/routing"), so
// a screen pushed from Settings opens inside the navigator that holds Settings.
StackView {
    id: root

    // Puts the first screen (a file, with its initial properties) on an empty navigator,
    // as initialItem would.
    function start(screen: url, properties: var) {
        root.push(screen, properties ?? {}, StackView.Immediate);
    }

    // Pushes the screen of a named route; false for a name it does not know.
    function pushRoute(name: string): bool {
        if (name === "/logs") {
            root.push(logsScreen);
            return true;
        }
        if (name === "/routing") {
            root.push(routingScreen);
            return true;
        }
        return false;
    }

    Component {
        id: logsScreen

        LogsScreen {}
    }

    Component {
        id: routingScreen

        RoutingScreen {
            openedFromSettings: true
        }
    }
}
