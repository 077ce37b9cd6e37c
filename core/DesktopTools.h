// The helpers that need the desktop and its widgets: questions with a
// remembered answer, links, folders, the clipboard, file icons and palettes.
#pragma once

#include "core/Tools.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>

class QPalette;
class QWidget;

// The desktop half of Tools, in the window library: the engine below the
// lists and windows shows no questions and opens nothing on the desktop, and
// the layer check refuses this header there. One instance, never destroyed.
class DesktopTools
{
    // Its texts keep the translation context they have always had.
    Q_DECLARE_TR_FUNCTIONS(Tools)

public:
    static DesktopTools *instance();

    // Asks Yes or No; `yesByDefault` false makes No the answer of Return.
    bool Question(
        const QString &title, const QString &text, bool warning, bool showCheckBox, int mode, bool yesByDefault = true);
    void OpenLink(const QString &link);
    bool OpenDir(const QString &path);
    // Puts the program's own text on the clipboard without the clipboard's
    // signals: the main window's watcher would take it for new hashcodes.
    void CopyToClipboard(const QString &text);
    // The icon of an existing file (a path), or of a file type (a name or an
    // extension), the latter kept per type.
    QIcon GetFileIcon(const QString &name, bool typeOnly);
    void UpdateWidgets(const QPalette &palette);
    void ModifyPalette(const QPalette &base, int modifier, bool unused = false);

    // The widgets restyled with the application palette.
    QList<QPointer<QWidget>> widgets;

private:
    DesktopTools() = default;
    ~DesktopTools() = default;
    Q_DISABLE_COPY(DesktopTools)
    friend class Singleton<DesktopTools>;

    // GetFileIcon's icons by lower-case extension, at most MaxTypeIcons.
    static constexpr int MaxTypeIcons = 512;
    QHash<QString, QIcon> m_typeIcons;
};
