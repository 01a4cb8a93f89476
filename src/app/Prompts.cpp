/*
 * Puts the real Qt dialogs behind the TPrompts hooks and turns exceptions into one error message.
 * installDialogs fills each hook with a lambda that captures the window as parent and builds its
 * modal dialog on the stack for that one call. guard runs an action and reports any exception
 * through tell, which calls Ask, so Ask must be set, by installDialogs or by a test, before guard
 * is used.
 */
#include "app/Prompts.h"

#include "core/EngineError.h"
#include "app/FilterForm.h"
#include "app/SaveDepthForm.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace {

// "A|*.a;*.b|B|*.c" -> {"A (*.a *.b)", "B (*.c)"}, the form QFileDialog expects.
QStringList nameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    // Parts are read in (description, patterns) pairs: "A|*.a;*.b|B|*.c" gives pairs (0,1) and
    // (2,3). A last description with no patterns after it is dropped. An empty Filter splits into
    // one empty part, so the result is empty.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return result;
}

} // namespace

void TPrompts::installDialogs(QWidget *Window)
{
    Ask = [Window](QMessageBox::Icon icon, const QString &text,
                   QMessageBox::StandardButtons buttons) {
        QMessageBox box(icon, QCoreApplication::applicationName(), text, buttons, Window);
        const int answer = box.exec();
        return static_cast<QMessageBox::StandardButton>(answer);
    };
    AskFileName = [Window](TFileDialogRequest &request) {
        QFileDialog dialog(Window);
        dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // The commands ask about overwriting themselves, after the extension rules.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        const QStringList filters = nameFilters(request.Filter);
        dialog.setNameFilters(filters);
        if (!filters.isEmpty())
            dialog.selectNameFilter(filters.value(std::max(request.FilterIndex, 1) - 1));
        if (!request.Folder.isEmpty())
            dialog.setDirectory(request.Folder);
        if (!request.FileName.isEmpty())
            dialog.selectFile(request.FileName);
        // Capturing request and filters by reference holds because the connection's context is the
        // local dialog, which is destroyed before this lambda returns. A filter text not in the
        // list gives indexOf -1, so TypeChanged receives 0.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&request, &filters](const QString &chosen) {
                             if (request.TypeChanged)
                                 request.TypeChanged(int(filters.indexOf(chosen)) + 1);
                         });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        request.FileName = dialog.selectedFiles().constFirst();
        // The result is stored 1-based, like the incoming value; it is 0 when the chosen filter is
        // not in the list, for example when Filter was empty.
        request.FilterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
        return true;
    };
    RunFilterForm = [](Tfilterform &form) { return form.exec() == QDialog::Accepted; };
    AskSaveDepth = [Window](const std::vector<TSampleDepth> &offered, TSampleDepth source,
                            bool dither, TSampleDepth &depth) {
        return TSaveDepthForm::Ask(Window, offered, source, dither, depth);
    };
    AskRecover = [Window](const TRecoveryOffer &offer) {
        return TRecoveryPrompt::AskWithDialog(Window, offer);
    };
}

bool TPrompts::guard(const std::function<void()> &Action) const
{
    QString text;
    try {
        Action();
        return true;
    } catch (const EngineError &error) {
        text = error.message();
    } catch (const std::exception &error) {
        text = QString::fromLocal8Bit(error.what());
    } catch (...) {
        text = QCoreApplication::translate("main", "Unknown error");
    }
    // Every failure ends in one Critical box with the shared prefix; the caller only sees false.
    tell(QCoreApplication::translate("main", "Operation failed: ") + text, QMessageBox::Critical);
    return false;
}
