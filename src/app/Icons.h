#pragma once
// The program's own SVG icon set (resource :/icons/<name>.svg), drawn crisp at any scale.
// Names: open, close, save, saveas, saveselected, properties, settings, exit, zoomin, zoomout,
// zoomfull, undo, redo, cut, copy, paste, delete, play, pause, stop, fadein, fadeout, silence,
// normalize, reverse, invert, amplifyup, amplifydown, help, update, info, folder, tarvelo (the
// program's icon). The tool icons take colours that suit the palette they are drawn on (light
// outlines on a dark one; see TThemedIconEngine). GUI thread only.
#include <QIcon>
#include <QString>

class TIcons {
public:
    // The icon of that name; a null icon for an unknown name.
    static QIcon icon(const QString &name);
    // The resource path of that name (":/icons/<name>.svg").
    static QString path(const QString &name);
};
