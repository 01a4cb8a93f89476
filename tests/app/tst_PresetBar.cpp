// User presets by name in the effect dialogs: saved from the fields into the settings, loaded
// back into a dialog made later, replaced only after asking, and deleted.
#include "AppTestEnvironment.h"
#include "app/EffectForm.h"
#include "app/PresetBar.h"
#include "app/PresetStore.h"
#include "app/TempoForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

class tst_PresetBar : public QObject {
    Q_OBJECT
private:
    // Created once in initTestCase and deleted in cleanupTestCase. init resets its settings before
    // every test, so a preset saved by one test never shows up in the next.
    AppTestEnvironment *m_env = nullptr;

    // Saves Bar's dialog's fields under Name through the Save button.
    static void saveThroughButton(TPresetBar &Bar, const QString &Name, bool Replace = true)
    {
        // The hooks replace the bar's name prompt and replace question. Name and Replace are
        // captured by value, so the lambdas stay valid after this call returns.
        Bar.AskName = [Name](const QString &) { return Name; };
        // Replace is the answer to the question about a name that already exists. False keeps the
        // stored preset, which equalizerBandsAndReplace relies on.
        Bar.Confirm = [Replace](const QString &) { return Replace; };
        QTest::mouseClick(Bar.SaveButton, Qt::LeftButton);
    }
    static void choose(TPresetBar &Bar, const QString &Name)
    {
        // Changing the combo box's index is what loads a preset. For an unknown name findText
        // gives -1, and that only clears the selection.
        Bar.NameBox->setCurrentIndex(Bar.NameBox->findText(Name));
    }

private slots:
    void initTestCase() { m_env = new AppTestEnvironment; }
    void init() { m_env->resetSettings(); }
    void cleanupTestCase() { delete m_env; }

    void compressorPresetComesBack()
    {
        {
            // This first dialog is destroyed at the end of the inner scope. The second dialog can
            // therefore only get the preset from the stored settings.
            TEffectForm form(TEffectForm::Kind::Compressor, 48000, false, nullptr);
            form.ThresholdBox->setValue(-31.5);
            form.RatioBox->setValue(5.25);
            form.AutoMakeupBox->setChecked(false);
            form.MakeupBox->setValue(4.0);
            form.DetectionBox->setCurrentIndex(1);
            saveThroughButton(*form.Presets, QStringLiteral("Voice / podcast"));
            QCOMPARE(form.Presets->NameBox->currentText(), QStringLiteral("Voice / podcast"));
        }
        // Kept in the settings: a dialog made later offers it, and loads it when chosen.
        TEffectForm form(TEffectForm::Kind::Compressor, 48000, false, nullptr);
        // Taken before anything is chosen, to show that a new dialog starts from the defaults and
        // not from the last preset saved.
        const CompressorSettings defaults = form.compressor();
        // The check is greater than zero because index 0 holds an entry that is not a preset; the
        // limiter below has only that entry.
        QVERIFY(form.Presets->NameBox->findText(QStringLiteral("Voice / podcast")) > 0);
        QCOMPARE(form.compressor().ThresholdDb, defaults.ThresholdDb);
        choose(*form.Presets, QStringLiteral("Voice / podcast"));
        const CompressorSettings loaded = form.compressor();
        QCOMPARE(loaded.ThresholdDb, -31.5);
        QCOMPARE(loaded.Ratio, 5.25);
        // Automatic makeup was unchecked before the save, so the makeup comes back as the set
        // value 4.0 and not as an empty optional.
        QCOMPARE(loaded.MakeupDb, std::optional<double>(4.0));
        // Detection index 1, chosen before the save, reads back as Peak.
        QCOMPARE(loaded.Detect, CompressorSettings::Detection::Peak);
        // Presets belong to their dialog: the limiter has none.
        TEffectForm limiter(TEffectForm::Kind::Limiter, 48000, false, nullptr);
        QCOMPARE(limiter.Presets->NameBox->count(), 1);
    }

    void equalizerBandsAndReplace()
    {
        TEffectForm form(TEffectForm::Kind::Equalizer, 48000, false, nullptr);
        // Three bands. Band index 2 is the last, so the preset has to keep the band count as well
        // as the values.
        form.BandCountBox->setValue(3);
        form.TypeBoxes[2]->setCurrentIndex(2);
        form.FrequencyBoxes[2]->setValue(9000.0);
        form.GainBoxes[2]->setValue(4.5);
        saveThroughButton(*form.Presets, QStringLiteral("Air"));
        form.GainBoxes[2]->setValue(-2.0);
        // The second save uses an existing name and is refused. The stored Air keeps gain 4.5
        // although the field now shows -2.
        saveThroughButton(*form.Presets, QStringLiteral("Air"), false);  // not replaced
        // The built-in preset changes only this dialog's fields; the later dialog still receives
        // the stored Air values.
        form.loadPreset(EqualizerSettings::Preset::Telephone);

        TEffectForm later(TEffectForm::Kind::Equalizer, 48000, false, nullptr);
        choose(*later.Presets, QStringLiteral("Air"));
        const EqualizerSettings eq = later.equalizer();
        QCOMPARE(int(eq.Bands.size()), 3);
        QCOMPARE(eq.Bands[2].Type, Biquad::Type::HighShelf);
        QCOMPARE(eq.Bands[2].Frequency, 9000.0);
        QCOMPARE(eq.Bands[2].GainDb, 4.5);
        // Type index 2 loads back as a high shelf, and the gain field of that band is enabled
        // after loading.
        QVERIFY(later.GainBoxes[2]->isEnabled());

        // Delete asks, then the preset is gone from the settings.
        later.Presets->Confirm = [](const QString &) { return true; };
        QTest::mouseClick(later.Presets->DeleteButton, Qt::LeftButton);
        // Checks the settings store under the key "Equalizer" itself, not only the combo box.
        QVERIFY(!TPresetStore(QStringLiteral("Equalizer")).contains(QStringLiteral("Air")));
        QCOMPARE(later.Presets->NameBox->count(), 1);
        // Only the non-preset entry is left, so Delete has nothing to act on and is disabled.
        QVERIFY(!later.Presets->DeleteButton->isEnabled());
    }

    void pitchPreset()
    {
        TTempoForm form(TTempoForm::Kind::Pitch, 48000, 48000, false, nullptr);
        form.SemitonesBox->setValue(2);
        form.CentsBox->setValue(-15);
        form.FormantsBox->setChecked(true);
        saveThroughButton(*form.Presets, QStringLiteral("Up a tone"));
        // This dialog is built with different constructor arguments, yet it still offers and loads
        // the preset.
        TTempoForm later(TTempoForm::Kind::Pitch, 1000, 48000, true, nullptr);
        choose(*later.Presets, QStringLiteral("Up a tone"));
        // 2 semitones and -15 cents load back as a single value: 2 + (-15 / 100) = 1.85 semitones.
        QCOMPARE(later.settings().Semitones, 1.85);
        QVERIFY(later.settings().KeepFormants);
    }
};

QTEST_MAIN(tst_PresetBar)
#include "tst_PresetBar.moc"
