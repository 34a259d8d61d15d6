#pragma once
// A main window on a real parameter.db and the MariaDB test server, with the
// settings window open over it, for the transfer login test and the template
// designer. Boxes go to a scripted stand-in, the report's windows to another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ParameterDb.h"
#include "ProgramFolder.h"
#include "ScriptedDialogs.h"
#include "ScriptedReportUi.h"
#include "SqliteFile.h"
#include "TestSupport.h"
#include "app/ExportRunner.h"
#include "app/FFMain.h"
#include "platform/crypto/SecretProtection.h"
#include "platform/ui/DataControls.h"
#include "settings/FFSetParameter.h"

namespace norva::test {

class SettingsFixture : public ::testing::Test {
protected:
    TempDir dir{"norva-logintest"};
    TempDir secret{"norva-logintest-secret"};
    TempDir keys{"norva-logintest-keys"};
    TempDir out{"norva-logintest-out"};
    ScriptedDialogs dialogs;
    ScriptedReportUi reportUi;
    std::unique_ptr<TFMain> main;
    std::unique_ptr<TFSetParameter> form;

    std::filesystem::path db() const { return dir / "parameter.db"; }

    void SetUp() override
    {
        crypto::setSecretKeyFileForTesting((secret / "secret.key").string());
        createParameterDb(db());
    }

    void TearDown() override
    {
        // The window's controls listen to the main window's tables: it goes first.
        form.reset();
        main.reset();
        crypto::setSecretKeyFileForTesting("");
    }

    // Starts the main window on the folder and opens the settings window over it.
    void start()
    {
        writeMyIp(dir.path(), fixtureValue("mariadb", "DATABASE"), "0");
        writeDbSetting(dir.path(), fixtureValue("mariadb", "HOST"), fixtureValue("mariadb", "PORT"));
        main = std::make_unique<TFMain>(&dialogs, dir.slash());
        ASSERT_TRUE(main->runner().TQuery.active()) << ::testing::PrintToString(dialogs.texts());
        main->runner().ppReport.ui = &reportUi;
        main->runner().ScSFTP.ScFileStorage1.setFolder(keys.path());
        dialogs.clear();
        log()->clear();
        form = std::make_unique<TFSetParameter>(main.get());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    ExportRunner& runner() { return main->runner(); }

    QPlainTextEdit* log() { return main->findChild<QPlainTextEdit*>(QStringLiteral("MInfo")); }
    std::vector<std::string> logLines()
    {
        std::vector<std::string> lines;
        const QString text = log()->toPlainText();
        if (!text.isEmpty())
            for (const QString& l : text.split(QLatin1Char('\n')))
                lines.push_back(l.toStdString());
        return lines;
    }

    template <typename T>
    T* w(const char* name)
    {
        T* c = form->findChild<T*>(QString::fromLatin1(name));
        if (!c)
            ADD_FAILURE() << "no " << name;
        return c;
    }

    void showPage(int index)
    {
        w<QTabWidget>("PageControl1")->setCurrentIndex(index);
        QCoreApplication::processEvents();
    }

    // Replaces an edit's text by keystrokes; the focus stays in it.
    void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        if (!edit->selectedText().isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    QRadioButton* option(int index)
    {
        auto* link = dynamic_cast<DBRadioGroupLink*>(form->linkOf(QStringLiteral("DBOPtions")));
        if (!link || index >= static_cast<int>(link->buttons().size())) {
            ADD_FAILURE() << "no option " << index;
            return nullptr;
        }
        return link->buttons()[static_cast<std::size_t>(index)];
    }
};

}  // namespace norva::test
