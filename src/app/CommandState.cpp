/*
 * Derives one command's enabled flag from the state record alone, so the same record always yields
 * the same flags.
 */
#include "app/CommandState.h"

bool TCommandState::enabled(TCommandId id) const
{
    // While opening, the document is not there yet: nothing edits or plays it.
    if (Opening)
        return id == TCommandId::Stop && Play != TPlay::Stopped;
    switch (id) {
    case TCommandId::SaveSelected:
    case TCommandId::Cut:
    case TCommandId::Copy:
    case TCommandId::Delete:
        return Selected;
    case TCommandId::Undo:
        return CanUndo;
    case TCommandId::Redo:
        return CanRedo;
    case TCommandId::Paste:
        return PasteAvailable;
    // Idle is neither Playing nor Stopped, so at start-up Play and Stop are both enabled; the
    // effect commands below follow Play's rule.
    case TCommandId::Play:
        return Play != TPlay::Playing;
    case TCommandId::Stop:
        return Play != TPlay::Stopped;
    case TCommandId::FadeIn:
    case TCommandId::FadeOut:
    case TCommandId::Silence:
    case TCommandId::Normalization:
    case TCommandId::Reverse:
    case TCommandId::Invert:
    case TCommandId::AmplifyI:
    case TCommandId::AmplifyD:
        return Play != TPlay::Playing;
    }
    return true;
}
