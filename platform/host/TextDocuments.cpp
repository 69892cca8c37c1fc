// Host-side operations on stories and tables (Documents.h): story text,
// the text adornments attributes ask for, and tables with their cells.
#include "Documents.h"
#include "HostCommands.h"
#include "platform/sdk/CmdUtils.h"
#include "platform/sdk/IAttrReport.h"
#include "platform/sdk/ITableModel.h"
#include "platform/sdk/ITextModel.h"
#include "platform/sdk/ObjectModel.h"

namespace host {

std::u16string StoryText(const UIDRef& story)
{
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    return m ? m->GetText(0, m->TotalLength() - 1) : std::u16string();
}

ErrorCode ReplaceStoryText(const UIDRef& story, int32 start, int32 length, const std::u16string& text)
{
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    return m ? cmds::ReplaceText(story.db, story.uid, start, length, text) : kFailure;
}

std::vector<TextAdornment> TextAdornmentsAt(const UIDRef& story, int32 position)
{
    std::vector<TextAdornment> out;
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    InterfacePtr<ITextAdornmentList> list(
        static_cast<ITextAdornmentList*>(hostsdk::CreateObject(kTextAdornmentListBoss, IID_ITEXTADORNMENTLIST)));
    if (!m || !list)
        return out;
    const TextRun& run = m->GetRun(m->GetRunIndexAt(position));
    for (const TextAttribute& a : run.attributes) {
        InterfacePtr<IAttrReport> report(static_cast<IAttrReport*>(hostsdk::CreateAttribute(a, IID_IATTRREPORT)));
        if (report)
            report->AddTextAdornments(m, list);
    }
    for (int32 i = 0; i < list->GetCount(); ++i)
        out.push_back(list->GetNth(i));
    return out;
}

UID CreateTable(const UIDRef& frame, int32 rows, int32 columns, int32 headerRows)
{
    const UID story = StoryOfFrame(frame);
    UID table = kInvalidUID;
    if (story != kInvalidUID)
        cmds::NewTable(frame.db, story, rows, columns, &table, headerRows);
    return table;
}

std::vector<UID> TablesOfStory(const UIDRef& story)
{
    std::vector<UID> out;
    InterfacePtr<ITextModel> m(story, IID_ITEXTMODEL);
    for (int32 i = 0; m && i < m->GetTableCount(); ++i)
        out.push_back(m->GetNthTableUID(i));
    return out;
}

std::vector<UID> CellsOfTable(const UIDRef& table)
{
    std::vector<UID> out;
    InterfacePtr<ITableModel> t(table, IID_ITABLEMODEL);
    for (int32 r = 0; t && r < t->GetBodyRowCount(); ++r)
        for (int32 c = 0; c < t->GetColumnCount(); ++c)
            out.push_back(t->GetCellUID(r, c));
    return out;
}

UID CellStory(const UIDRef& cell)
{
    InterfacePtr<ITableCell> c(cell, IID_ITABLECELL);
    return c ? c->GetTextStoryUID() : kInvalidUID;
}

UID TableOfCell(const UIDRef& cell)
{
    InterfacePtr<ITableCell> c(cell, IID_ITABLECELL);
    return c ? c->GetTableUID() : kInvalidUID;
}

}  // namespace host
