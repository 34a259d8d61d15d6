#pragma once
// The settings window offscreen over a main window on a real parameter.db and
// the MariaDB test server. Boxes go to a scripted stand-in.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ParameterDb.h"
#include "ProgramFolder.h"
#include "ScriptedDialogs.h"
#include "SqliteFile.h"
#include "TestSupport.h"
#include "app/ExportRunner.h"
#include "app/FFMain.h"
#include "app/RunnerParts.h"
#include "platform/crypto/SecretProtection.h"
#include "platform/ui/DataControls.h"
#include "settings/FFSetParameter.h"

namespace norva::test {

// A "Single" RAW definition whose pending rows name their files in the column
// fname; `changes` replace columns or add further ones.
SqlRow definitionRow(const SqlRow& changes);

class SettingsWindowFixture : public ::testing::Test {
protected:
    TempDir dir{"norva-settings"};
    TempDir secret{"norva-settings-secret"};
    TempDir out{"norva-settings-out"};
    ScriptedDialogs dialogs;
    std::unique_ptr<TFMain> main;
    std::unique_ptr<TFSetParameter> form;

    std::filesystem::path db() const { return dir / "parameter.db"; }

    void SetUp() override;
    void TearDown() override;

    // Starts the main window on the folder (on a closed port for `serverDown`) and
    // opens the settings window over it.
    void start(bool serverDown = false);
    // Runs once the main window is up on the server, before the settings window opens.
    virtual void mainWindowStarted() {}

    ExportRunner& runner() { return main->runner(); }
    RunnerParts parts() { return RunnerParts(runner()); }
    QPlainTextEdit* log() { return main->findChild<QPlainTextEdit*>(QStringLiteral("MInfo")); }

    template <typename T>
    T* w(const char* name) {
        T* c = form->findChild<T*>(QString::fromLatin1(name));
        if (!c) ADD_FAILURE() << "no " << name;
        return c;
    }

    void showPage(int index);

    // Replaces the text of an edit, a memo or a combo box's text by keystrokes;
    // the focus stays in it.
    void typeInto(QWidget* control, const QString& text);

    QRadioButton* radio(const char* group, int index);
};

}  // namespace norva::test
