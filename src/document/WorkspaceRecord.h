#pragma once
// TWorkspaceRecord: what a workspace's small "record" file says about its document, so that a
// later start can tell whether a process that died left unsaved changes, and where they are.
// Text, one "key=value" line each, values percent-encoded (file names are bytes, not text).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

struct TWorkspaceRecord {
    QString SourceName;     // the document's file as opened; '' for none
    QString StoreName;      // file name of the current state inside the workspace; '' for none
    QStringList History;    // undo entries inside the workspace, newest first (file names)
    bool Modified = false;  // the current state differs from SourceName
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    QDateTime Time;         // when the state was recorded (UTC)
    QStringList Partials;   // full paths of save files being written beside their targets

    QByteArray serialise() const;
    // Unknown keys are ignored; a malformed line is skipped. Never throws.
    static TWorkspaceRecord parse(const QByteArray &Text);
};
