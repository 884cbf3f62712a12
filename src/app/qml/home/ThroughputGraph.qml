pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Teko

// The last minute of download and upload rates, one sample a second, newest at the right.
// Both curves share one scale (at least 1 Mbps, so an idle tunnel stays flat at the foot).
Shape {
    id: root

    property var downloadHistory: []
    property var uploadHistory: []
    // The highest rate of the minute with some headroom, so the top curve never grazes the edge.
    readonly property real ceiling: 1.2 * Math.max(1, root.peak(root.downloadHistory), root.peak(root.uploadHistory))

    function peak(history: var): real {
        let most = 0;
        for (let i = 0; i < history.length; ++i)
            most = Math.max(most, history[i]);
        return most;
    }

    // The curve of `history` as points across the width; `closed` adds the foot corners so
    // the area under it can be filled.
    function curve(history: var, closed: bool): var {
        const points = [];
        const count = history.length;
        const step = root.width / 59;
        const firstX = root.width - (count - 1) * step;
        if (closed && count > 0)
            points.push(Qt.point(firstX, root.height));
        for (let i = 0; i < count; ++i)
            points.push(Qt.point(firstX + i * step, root.height - 1 - (root.height - 2) * history[i] / root.ceiling));
        if (closed && count > 0)
            points.push(Qt.point(root.width, root.height));
        return points;
    }

    Accessible.role: Accessible.Graphic
    Accessible.name: qsTranslate("home", "Download and upload over the last minute")

    // The minute's foot line, across the whole width from the first second on.
    ShapePath {
        strokeColor: Theme.border
        strokeWidth: 1
        fillColor: "transparent"
        startX: 0
        startY: root.height - 0.5

        PathLine {
            x: root.width
            y: root.height - 0.5
        }
    }

    ShapePath {
        strokeColor: "transparent"
        fillColor: Theme.accentSoft

        PathPolyline {
            path: root.curve(root.downloadHistory, true)
        }
    }

    ShapePath {
        strokeColor: Theme.accentText
        strokeWidth: 2
        fillColor: "transparent"
        joinStyle: ShapePath.RoundJoin

        PathPolyline {
            path: root.curve(root.downloadHistory, false)
        }
    }

    ShapePath {
        strokeColor: Theme.successText
        strokeWidth: 1.5
        fillColor: "transparent"
        joinStyle: ShapePath.RoundJoin

        PathPolyline {
            path: root.curve(root.uploadHistory, false)
        }
    }
}
