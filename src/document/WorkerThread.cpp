#include "document/WorkerThread.h"

#include "core/EngineError.h"
#include "core/PlayGate.h"
#include "document/WaveFile.h"

CThread::CThread(Twavefile *Document, TOperation Code) : m_document(Document), m_code(Code) {}

void CThread::run()
{
    try {
        try {
            TPlayGate *gate = m_document->PlayGate.get();
            if (gate && !gate->Wait(m_document->CancelRequested))
                m_document->ThrowIfCancelled();
            m_document->RunRoutine(m_code);
        } catch (const EAbort &) {
            // the silent abort: no trace, the operation counts as successful
        } catch (const EngineError &error) {
            HandleException(error.message());
        } catch (const std::exception &error) {
            HandleException(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            HandleException(QCoreApplication::translate("CThread", "Unknown error in thread"));
        }
    } catch (...) {
        // Reporting failed because the document is being destroyed: nobody is left to tell.
    }
}

void CThread::HandleException(const QString &Message)
{
    // ReportFailure: on the GUI thread, so the fields change while the GUI does not read them.
    m_document->RunOnGuiThread([this, &Message] {
        m_result = -1;
        m_document->Succeeded = false;
        m_document->ErrorText = Message;
    });
}
