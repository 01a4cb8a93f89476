#pragma once
// ScopedCatalogue: a translation made from .po text, installed application-wide for one test
// and removed again when it goes out of scope (or at remove()). Qt then sends LanguageChange to
// every widget, as it does when the person picks another language.
#include "translation/TPoTranslator.h"

#include <QByteArray>
#include <QTemporaryDir>

class ScopedCatalogue {
public:
    explicit ScopedCatalogue(const QByteArray &PoText);
    ~ScopedCatalogue();
    ScopedCatalogue(const ScopedCatalogue &) = delete;
    ScopedCatalogue &operator=(const ScopedCatalogue &) = delete;

    // True when the text was read and the translation installed.
    bool isInstalled() const { return m_installed; }
    void remove();

private:
    QTemporaryDir m_dir;
    TPoTranslator m_translator;
    bool m_installed = false;
};
