// Script data as providers read it: the getters convert only where nothing is
// lost, and a refused conversion leaves the output as it was.
#include <gtest/gtest.h>

#include "platform/sdk/IScript.h"
#include "platform/sdk/ScriptData.h"

namespace {

ScriptData Int(int32 v) { ScriptData d; d.SetInt32(v); return d; }
ScriptData Real(PMReal v) { ScriptData d; d.SetPMReal(v); return d; }
ScriptData Text(const char* s) { ScriptData d; d.SetPMString(PMString::FromUTF8(s)); return d; }
ScriptData Bool(bool b) { ScriptData d; d.SetBoolean(b); return d; }

}  // namespace

TEST(ScriptingData, ConvertsNumbersOnlyWithoutLoss)
{
    // asInt32 is what the output holds after the call, so a refused row expects 77, the value the
    // loop stores beforehand. 5.0 passes because it has no fraction, 3e9 is refused because int32
    // ends at 2147483647, and 40000 fits int32 but not int16, which ends at 32767.
    struct Case {
        const char* name;
        ScriptData value;
        ErrorCode int32rc;
        int32 asInt32;
        ErrorCode int16rc;
    } cases[] = {
        {"int", Int(-32768), kSuccess, -32768, kSuccess},
        {"whole real", Real(5.0), kSuccess, 5, kSuccess},
        {"fraction", Real(5.5), kScriptWrongTypeError, 77, kScriptWrongTypeError},
        {"beyond int32", Real(3e9), kScriptWrongTypeError, 77, kScriptWrongTypeError},
        {"beyond int16", Int(40000), kSuccess, 40000, kScriptWrongTypeError},
        {"text", Text("5"), kScriptWrongTypeError, 77, kScriptWrongTypeError},
        {"boolean", Bool(true), kScriptWrongTypeError, 77, kScriptWrongTypeError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32 v = 77;
        EXPECT_EQ(c.value.GetInt32(&v), c.int32rc);
        EXPECT_EQ(v, c.asInt32);
        int16 s = 77;
        EXPECT_EQ(c.value.GetInt16(&s), c.int16rc);
        if (c.int16rc != kSuccess) {
            EXPECT_EQ(s, 77);
        }
    }
    PMReal r = 0;
    EXPECT_EQ(Int(7).GetPMReal(&r), kSuccess);
    EXPECT_EQ(r, 7.0);
    // A whole number widens to a real, but text is not parsed, even when it spells a number.
    EXPECT_EQ(Text("7").GetPMReal(&r), kScriptWrongTypeError);
}

TEST(ScriptingData, ReadsFilesFromPathsAndKeepsTypesApart)
{
    IDFile f;
    EXPECT_EQ(Text("/tmp/a/../b.txt").GetFile(&f), kSuccess);
    EXPECT_EQ(f.GetPath(), "/tmp/b.txt");
    // The output starts with a path of its own, so a refused read that cleared it would show.
    IDFile untouched("/keep");
    EXPECT_EQ(Text("").GetFile(&untouched), kScriptWrongTypeError);   // no file given
    EXPECT_EQ(untouched.GetPath(), "/keep");
    PMString s;
    ScriptData file;
    file.SetFile(IDFile("/x/y"));
    // The conversion runs one way: text can be read as a file, but a file is not handed out as
    // text.
    EXPECT_EQ(file.GetPMString(s), kScriptWrongTypeError);
    ScriptData e;
    e.SetEnumeration(FourCC("nada"));
    ScriptID id;
    EXPECT_EQ(e.GetEnumeration(&id), kSuccess);
    EXPECT_EQ(id, ScriptID(FourCC("nada")));
    // Both values carry the same 32 bits, so equality has to take the type into account.
    EXPECT_NE(e, Int(int32(FourCC("nada"))));

    // A list may be made of the value itself.
    ScriptData list = Int(1);
    // The argument is built from the old value before the call replaces it, so the first item is
    // still the number 1.
    list.SetList({list, Text("two")});
    ScriptListData items;
    ASSERT_EQ(list.GetList(items), kSuccess);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], Int(1));
    EXPECT_EQ(items[1], Text("two"));
}

TEST(ScriptingData, HandsOutScriptObjects)
{
    ScriptData app;
    app.SetApplication();
    InterfacePtr<IScript> target(app.QueryObject());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->GetObjectKind(), ScriptObjectKind::Application);
    // The application belongs to no database, so its reference is the empty one.
    EXPECT_EQ(GetUIDRef(target), UIDRef());
    InterfacePtr<IScript> again(target, IID_ISCRIPT);
    EXPECT_EQ(again.get(), target.get());

    ScriptData none;
    // An empty reference makes the value count as nothing, and the query then answers null instead
    // of an object.
    none.SetObject(UIDRef());
    EXPECT_TRUE(none.IsNothing());
    EXPECT_EQ(none.QueryObject(), nullptr);
}
