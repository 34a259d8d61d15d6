#pragma once
// The MySQL connection settings store: dbsetting.db, a small SQLite file with one
// row of encoded credentials per database name.
#include <functional>
#include <string>

namespace norva {

class Dialogs;
class MysqlConnection;

// File beside the executable naming the account written into a new dbsetting.db
// row: line 1 the user name, line 2 the password (Windows-1252 text, CR LF or LF).
inline constexpr const char* kDefaultAccountFile = "default-account.txt";
inline constexpr const char* kDefaultAccountUser = "norva_admin";

struct DefaultAccount {
    std::string username = kDefaultAccountUser;
    std::string password;
};

// The default account: from kDefaultAccountFile in getExeFolder when it exists
// (a missing line reads as empty text), else "norva_admin" with an empty password.
// Raises when the file exists but cannot be read.
DefaultAccount norva_default_account(const std::string& getExeFolder);

// What the settings store needs of the program around it.
struct SettingsHost {
    std::string exeFolder;              // the executable's folder, with its trailing "/"
    Dialogs* dialogs = nullptr;         // the dialog seam for the two failure boxes
    std::function<void()> requestQuit;  // asks the program to end when the event loop next runs
};

// Finds dbsetting.db (beside the executable, then five to one folders above the
// working folder), creates its table and a default row for getDefaultDatabaseName
// when missing, loads server, user name, password and port into getMysql and
// connects it when getTryConnect is set.
// Failures: no settings file -> "Missing DB Setting" box, quit request, SilentAbort;
// loading or connecting fails -> "Failed connecting server " box, SilentAbort;
// any other error of the settings file is passed on unchanged.
void norva_assign_mysql_parameter(bool getForceCreateDatabase, bool getTryConnect, const std::string& getDataFilename,
                                  const std::string& getDefaultIP, const std::string& getDefaultDatabaseName,
                                  MysqlConnection& getMysql, const SettingsHost& getHost);

// The statement that creates the settings table.
const std::string& norva_settings_table_sql();

}  // namespace norva

// ---- Record helpers: new-record starting values and required-field checks ----

#include <vector>

#include "platform/dataset/Dataset.h"

namespace norva {

// The MySQL server's current date and time: "select Now() as getTimeStamp", asked
// afresh on every call through a query that lives only for the call. The
// connection's failure reaches the caller unchanged.
DateTime ff_DateTime_MySQL(MysqlConnection& getConnection);

// Gives every field of getTData's current (just inserted) record its starting
// value by type, in field order: DateTime, Date and Time the server's time (one
// query per such field), Integer, Smallint and Float 0, String empty text; other
// types keep what they hold. Fields named in getExceptFieldName are left alone
// (names compared with only a..z upper-cased). Neither posts nor cancels; a
// failing time query stops the walk at its field.
void MyAfterInserAssign(Dataset& getTData, MysqlConnection& getConnection,
                        const std::vector<std::string>& getExceptFieldName);

// Returns when every field named in getFieldName has a non-empty text form.
// Otherwise, for the first empty one in list order, shows the warning box
// "Warning" with "\"<label>\" must have Value" and throws SilentAbort. Nothing is
// trimmed. A name the dataset lacks raises its "Field 'X' not found" error. A
// field without a label in getErrorMessage is named by its field name.
void f_CheckNullFieldValue(Dataset& getTData, const std::vector<std::string>& getFieldName,
                           const std::vector<std::string>& getErrorMessage, Dialogs& getDialogs);

}  // namespace norva
