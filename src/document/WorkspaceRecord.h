#pragma once
// TWorkspaceRecord: what a workspace's small "record" file says about its document, so that a
// later start can tell whether a process that died left unsaved changes, and where they are.
// Text, one "key=value" line each, values percent-encoded (file names are bytes, not text).
#include "core/MarkerList.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct TWorkspaceRecord {
    QString SourceName;     // the document's file as opened; '' for none
    QString StoreName;      // file name of the current state inside the workspace; '' for none
    QStringList History;    // undo entries inside the workspace, newest first (file names)
    QStringList Redo;       // redo entries inside the workspace, newest first (file names)
    // The markers of the current state and of each entry of History and Redo (same order).
    TMarkerList Markers;
    std::vector<TMarkerList> HistoryMarkers;
    std::vector<TMarkerList> RedoMarkers;
    bool Modified = false;  // the current state differs from SourceName
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    // The source's samples (bits, and whether floats) and the depth the saves write ("16",
    // "24", "32", "f32"; '' = not recorded): a recovered document saves as the lost one would.
    int32_t SourceBits = 16;
    bool SourceFloat = false;
    QString SaveDepth;
    QDateTime Time;         // when the state was recorded (UTC)
    // The document's tags, and those of its tag steps among the undo and redo entries (Depth:
    // the number of undo entries when the step was made). A cover picture is kept in a file of
    // its own inside the workspace ("cover-" + its digest), named here.
    struct TTagState {
        qsizetype Depth = 0;
        QMap<QString, QString> Fields;
        QString CoverMimeType;
        QString CoverFile;
        TMarkerList Markers;  // of a step: the markers it restores with the tags
    };
    TTagState Tags;
    std::vector<TTagState> TagUndo;  // oldest first
    std::vector<TTagState> TagRedo;  // oldest first

    // A save file being written beside its target (full paths; Target '' = the one its name
    // gives); Complete = it holds the whole new file, which must not be lost.
    struct TPartial {
        QString Path;
        QString Target;
        bool Complete = false;
    };
    std::vector<TPartial> Partials;
    // A take being recorded into this workspace (file name; '' = none): its header counts the
    // frames made durable so far, which a later start keeps and offers.
    QString Take;

    // The paths of Partials.
    QStringList PartialPaths() const;

    QByteArray serialise() const;
    // Unknown keys are ignored; a malformed line is skipped. Never throws.
    static TWorkspaceRecord parse(const QByteArray &Text);
};
