// Reading a "Record Definitions" file whose rule library is one long
// hexadecimal value, as a definition with a large rule library is saved. The
// token of that value grows while it is read; the time per byte must stay
// about flat as the value grows (bytes_per_second of the runs alike), not
// fall with its length.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/FileLayer.h"

#include "engine/datasources/RecordDefinitionModel.h"
#include "engine/datasources/RecordDefinitionsReader.h"
#include "engine/shell/EngineStrings.h"
#include "platform/sdk/StringTables.h"

namespace {

std::string TextWithLibraryOf(int64_t digits)
{
    std::string text = "\"Rules\" recordDefinition;\r\t\"TARNELLDEF\" signature;\r\t\"";
    text.append(size_t(digits), 'A');
    text += "\" ruleSetData2;\r";
    return text;
}

void BM_ReadLongValue(benchmark::State& state)
{
    size_t count = 0;
    const StringTableEntry* table = GetEngineStringTable(&count);
    StringTables::Register(table, count);
    const std::string text = TextWithLibraryOf(state.range(0));
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vdp-rds-bench-" + std::to_string(getpid()));
    std::ofstream(path, std::ios::binary) << text;
    const uint8 name[] = {5, 'B', 'e', 'n', 'c', 'h'};
    for (auto _ : state) {
        int16 fd = -1;
        if (FileOpen(path.c_str(), 1, &fd, nullptr, 0) != 0) {
            state.SkipWithError("the file cannot be opened");
            break;
        }
        rdsRec* list = nullptr;
        rdsRec* set = nullptr;
        // The reading closes the file.
        if (ParseDefinitionSet(name, fd, nullptr, &list, &set, 0, 0) != 0)
            state.SkipWithError("the text was refused");
        DisposeAllDefinitionSets(&list);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadLongValue)->RangeMultiplier(4)->Range(1 << 16, 1 << 24)->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
