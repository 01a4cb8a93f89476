#pragma once
// Answers the main window's questions from queues and records what was asked, so tests drive
// the window without modal dialogs.
#include "app/FilterForm.h"
#include "app/Prompts.h"

#include <QSpinBox>
#include <QStringList>
#include <deque>

// Answers the window's questions from queues and records what was asked.
struct PromptScript {
    QStringList asked;
    std::deque<QMessageBox::StandardButton> answers; // empty: Ok / No
    struct FileChoice {
        QString name;
        int filterIndex;
    };
    std::deque<FileChoice> files; // empty: the dialog is cancelled
    QStringList proposed;         // the name each file dialog proposed
    QList<int> proposedTypes;     // the file type each file dialog showed first
    QStringList folders;          // the folder each file dialog showed first
    std::deque<int> filterValues; // empty: the effect prompt is cancelled

    TPrompts prompts()
    {
        TPrompts p;
        p.Ask = [this](QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons b) {
            asked << text;
            if (answers.empty())
                return b.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        };
        p.AskFileName = [this](TFileDialogRequest &request) {
            proposed << request.FileName;
            proposedTypes << request.FilterIndex;
            folders << request.Folder;
            if (files.empty())
                return false;
            const FileChoice choice = files.front();
            files.pop_front();
            if (request.TypeChanged && choice.filterIndex != request.FilterIndex)
                request.TypeChanged(choice.filterIndex);
            request.FileName = choice.name;
            request.FilterIndex = choice.filterIndex;
            return true;
        };
        p.RunFilterForm = [this](Tfilterform &form) {
            if (filterValues.empty())
                return false;
            form.ValueEdit->setValue(filterValues.front());
            filterValues.pop_front();
            form.accept();
            return true;
        };
        return p;
    }
};
