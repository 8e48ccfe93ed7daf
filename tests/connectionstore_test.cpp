// The stored connection parameters: reading with trimming and decoding, the defaults without a
// store, the failures that count as a failed connection, and writing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "app/connectionstore.h"
#include "common/digitcode.h"

namespace {

// A store of our own: the system scope moved into a temporary folder.
class StoreFolder : public ::testing::Test {
  protected:
    // Points the native system-scope settings at the temporary folder before each test, so every
    // read and write below touches only that folder; the assertion stops the test when the folder
    // could not be made.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder_.path());
    }

    // The store file the tests write and inspect: the same file the code under test reads once the
    // system scope has been moved into the temporary folder.
    QString storeFile() const { return folder_.filePath("TarnvikSoft/Lib.conf"); }

    // Makes the organisation's folder first, since opening a file for writing does not create
    // missing folders. An assertion in a void helper only leaves the helper, so the failure is
    // recorded but the calling test goes on.
    void writeStore(const QByteArray& content) const {
        ASSERT_TRUE(QDir().mkpath(folder_.filePath("TarnvikSoft")));
        QFile file(storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Gives an empty array when the file cannot be opened, so a missing store and an empty one
    // look the same to the checks.
    QByteArray storeContent() const {
        QFile file(storeFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder_;
};

using ReadStore = StoreFolder;

// Without a store file, readConnectionParameters falls back to fixed defaults, while
// readStoredParameters returns false and leaves every field of its argument as it was passed in.
TEST_F(ReadStore, WithoutStoreGivesTheDefaultsAndLeavesValuesAlone) {
    const ConnectionParameters read = readConnectionParameters();
    EXPECT_EQ(read.odbcName, "LibODBC");
    EXPECT_EQ(read.user, "sa");
    EXPECT_EQ(read.password, "");

    ConnectionParameters kept{"x", "y", "z"};
    EXPECT_FALSE(readStoredParameters(kept));
    EXPECT_EQ(kept.odbcName, "x");
    EXPECT_EQ(kept.user, "y");
    EXPECT_EQ(kept.password, "z");
}

// One parameterised case: the raw store text and the three values expected after trimming and
// digit decoding; name becomes the case's suffix in the test name.
struct ReadCase {
    const char* name;
    const char* content;
    const char* odbcName;
    const char* user;
    const char* password;
};

class ReadValues : public StoreFolder, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadValues, AreTrimmedAndDecoded) {
    const ReadCase& c = GetParam();
    writeStore(c.content);
    const ConnectionParameters read = readConnectionParameters();
    EXPECT_EQ(read.odbcName, QString::fromUtf8(c.odbcName));
    EXPECT_EQ(read.user, QString::fromUtf8(c.user));
    EXPECT_EQ(read.password, QString::fromUtf8(c.password));
}

// Digit-encoded values go by groups of four digits, one character per group: USERNAME 340334043407
// is three groups and reads as "abc". Five digits, not a multiple of four, read as empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadValues,
    ::testing::Values(
        ReadCase{"plain",
                 "[General]\nODBCNAME=sqlite:/data/lib.db\nUSERNAME=340334043407\n"
                 "PASSWORD=03030303\n",
                 "sqlite:/data/lib.db", "abc", "\x11\x11"},
        // Blanks and control characters around a value are not part of it, also before a
        // digit-encoded value is decoded.
        ReadCase{"trimmed",
                 "[General]\nODBCNAME=\" \\tLibSQL \\r\"\nUSERNAME=\" 340334043407\\t\"\n"
                 "PASSWORD=\"\\n 3407 \"\n",
                 "LibSQL", "abc", "c"},
        // A key holding no values: everything reads as empty text.
        ReadCase{"missing values", "[General]\n", "", "", ""},
        ReadCase{"empty values", "[General]\nODBCNAME=\nUSERNAME=\nPASSWORD=\n", "", "", ""},
        // A length that is not a multiple of 4 decodes to empty text.
        ReadCase{"five digits", "[General]\nODBCNAME=LibODBC\nUSERNAME=34033\nPASSWORD=340\n",
                 "LibODBC", "", ""},
        ReadCase{"no section", "ODBCNAME=Other\n", "Other", "", ""}),
    [](const auto& info) {
        // Parameter names may hold only letters, digits and '_', so every other character becomes
        // '_', e.g. "missing values" gives "missing_values"; the unsigned char cast keeps isalnum
        // defined for bytes above 127.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// A non-digit in USERNAME throws DigitDecodeError, yet ODBCNAME, read before it, is already set in
// the argument, so a caller sees a partly filled struct; the full read throws the same error.
TEST_F(ReadStore, NonDigitFailsWithTheValuesBeforeItFilledIn) {
    writeStore("[General]\nODBCNAME=LibSQL\nUSERNAME=34x3\nPASSWORD=3403\n");
    ConnectionParameters read;
    EXPECT_THROW(readStoredParameters(read), DigitDecodeError);
    EXPECT_EQ(read.odbcName, "LibSQL");
    EXPECT_THROW(readConnectionParameters(), DigitDecodeError);
}

// A value the settings format reads as a list ("a,b") or as a byte array is not text; the
// StoreError message names the key. ADD_FAILURE catches a read that did not throw.
TEST_F(ReadStore, ValueThatIsNotTextFailsNamingIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"[General]\nODBCNAME=a,b\n", "Invalid data type for 'ODBCNAME'"},
        {"[General]\nODBCNAME=x\nUSERNAME=\nPASSWORD=@ByteArray(3403)\n",
         "Invalid data type for 'PASSWORD'"},
    };
    for (const auto& [content, message] : cases) {
        writeStore(content);
        try {
            readConnectionParameters();
            ADD_FAILURE() << content;
        } catch (const StoreError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

// A folder stands where the file should be, so the store exists but cannot be read; that must
// surface as StoreError rather than fall back to the defaults.
TEST_F(ReadStore, StoreThatCannotBeReadIsAFailureNotTheDefaults) {
    // A folder where the file is expected: the key exists but nothing can be read from it.
    ASSERT_TRUE(QDir().mkpath(storeFile()));
    EXPECT_THROW(readConnectionParameters(), StoreError);
}

using WriteStore = StoreFolder;

// Writing trims each value and digit-encodes USERNAME the way the reader decodes it: " abc " is
// stored as 340334043407, and a password of only a line break is stored empty.
TEST_F(WriteStore, CreatesTheKeyAndStoresTrimmedEncodedValues) {
    ASSERT_TRUE(writeConnectionParameters({"  sqlite:/data/lib.db\t", " abc ", "\r\n"}));
    const QByteArray content = storeContent();
    EXPECT_TRUE(content.contains("ODBCNAME=sqlite:/data/lib.db\n")) << content.toStdString();
    EXPECT_TRUE(content.contains("USERNAME=340334043407\n")) << content.toStdString();
    EXPECT_TRUE(content.contains("PASSWORD=\n")) << content.toStdString();
}

// Chinese text, empty values, and quotes, semicolons and backslashes must all survive a write and
// read; each write replaces the previous case's values.
TEST_F(WriteStore, ReadsBackWhatWasWritten) {
    const ConnectionParameters cases[] = {
        {"DRIVER=FreeTDS;SERVER=lib,1433", "图书馆员", "p@ss word"},
        {"", "", ""},
        {"LibODBC", "sa", "密码；'\"\\"},
    };
    for (const ConnectionParameters& written : cases) {
        ASSERT_TRUE(writeConnectionParameters(written));
        const ConnectionParameters read = readConnectionParameters();
        EXPECT_EQ(read.odbcName, written.odbcName);
        EXPECT_EQ(read.user, written.user);
        EXPECT_EQ(read.password, written.password);
    }
}

// Two places where writing must fail: a plain file taking the organisation folder's name, and a
// path under /proc. Each write reports false, and the blocker's size of 0 shows nothing was
// written into it.
TEST(WriteStoreWithoutPermission, WritesNothingAndSaysSo) {
    QTemporaryDir folder;
    // A file where the organisation's folder is expected, and a place even root cannot write.
    QFile blocker(folder.filePath("TarnvikSoft"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString& path : {folder.path(), QStringLiteral("/proc/cnmarc-store")}) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, path);
        EXPECT_FALSE(writeConnectionParameters({"LibODBC", "sa", ""})) << path.toStdString();
    }
    EXPECT_EQ(blocker.size(), 0);
}

}  // namespace
