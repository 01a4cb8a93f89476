#pragma once
// CThread: the worker of one document operation. Created by the document, started at once, it
// waits on the play gate, runs the routine and hands its outcome to the document's termination
// handler on the GUI thread; then it deletes itself.
#include "document/Operation.h"

#include <QThread>
#include <QString>

class Twavefile;

class CThread : public QThread {
    Q_OBJECT
public:
    CThread(Twavefile *Document, TOperation Code);

    // 1 = no failure reported, 0 = the routine reported a failure in ErrorText, -1 = it threw.
    int ResultCode() const { return m_result; }
    void SetResultCode(int Code) { m_result = Code; }

protected:
    void run() override;

private:
    // Records a failure on the GUI thread: result -1, Succeeded false, ErrorText := Message.
    void HandleException(const QString &Message);

    Twavefile *m_document;
    TOperation m_code;
    int m_result = 1;
};
