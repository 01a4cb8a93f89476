#pragma once
// Operation 2: decodes the source file into the document's first store file.
class Twavefile;

class OpenOperation {
public:
    // Worker thread. Expected failures set ErrorText and result code 0; nothing is thrown.
    static void Run(Twavefile &Doc);
};
