/*
 * Plays a list of textual steps on a MemoryDataSet and compares what each one leaves behind with
 * the expected values. RunSteps hands a step's text to Apply, which drives the data set or makes a
 * check of its own, then compares the error, state, record number, flags and events. The data set
 * is not reset between steps, so each step starts where the one before left it.
 */
#include "StepRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/core/Exceptions.h"

namespace qv::test {

namespace {

// Splits "set:1=text" into the number after ':' and the text after '='.
std::pair<int, std::string> FieldAndText(const std::string& op) {
    // For "set:1=text" the colon is at 3 and the '=' at 5, so the number is the one character
    // between them and the text starts at 6. The first '=' ends the number, so the text may itself
    // hold '='.
    const std::size_t colon = op.find(':');
    const std::size_t equals = op.find('=');
    return {std::stoi(op.substr(colon + 1, equals - colon - 1)), op.substr(equals + 1)};
}

// Takes in the rows read in the background until `done` or the reading ended.
template <class Done>
void TakeUntil(MemoryDataSet& t, Done done) {
    // The limit keeps a reader that delivers nothing from hanging the test. Reaching it just ends
    // the loop, and the step's checks then judge what is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (t.Reading() && !done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        t.TakeArrivedRows();
    }
}

void Apply(MemoryDataSet& t, const std::string& op) {
    const std::string arg = op.find(':') == std::string::npos ? "" : op.substr(op.find(':') + 1);
    if (op == "open") {
        t.Open();
    } else if (op == "close") {
        t.Close();
    } else if (op == "first") {
        t.First();
    } else if (op == "last") {
        t.Last();
    } else if (op == "next") {
        t.Next();
    } else if (op == "prior") {
        t.Prior();
    } else if (op.starts_with("by:")) {
        t.MoveBy(std::stoi(arg));
    } else if (op.starts_with("to:")) {
        t.MoveTo(std::stoi(arg));
    } else if (op == "insert") {
        t.Insert();
    } else if (op == "append") {
        t.Append();
    } else if (op == "edit") {
        t.Edit();
    } else if (op == "post") {
        t.Post();
    } else if (op == "cancel") {
        t.Cancel();
    } else if (op == "delete") {
        t.Delete();
    } else if (op.starts_with("set:")) {
        const auto [field, text] = FieldAndText(op);
        t.Field(field).SetAsString(text);
    } else if (op.starts_with("is:")) {
        const auto [field, text] = FieldAndText(op);
        EXPECT_EQ(t.Field(field).AsString(), text);
    } else if (op.starts_with("other:")) {
        // For "other:2.1=x" arg is "2.1=x": stoul stops at the dot and gives row 2, while column 1
        // is cut out between the dot and the '='.
        const std::size_t dot = op.find('.');
        const std::size_t equals = op.find('=');
        t.ChangeStored(std::stoul(arg), std::stoul(op.substr(dot + 1, equals - dot - 1)),
                       Value(op.substr(equals + 1)));
    } else if (op.starts_with("other-delete:")) {
        t.DeleteStored(std::stoul(arg));
    } else if (op.starts_with("allow:") || op.starts_with("later:") || op.starts_with("arrive:")) {
        ReadScript& script = *t.Script();
        const std::size_t rows = arg == "all" ? ReadScript::kAll : std::stoul(arg);
        if (op.starts_with("later:")) {
            script.AllowLater(rows);
            return;
        }
        // Counted before Allow, from the rows held when the step starts: with 3 held, "arrive:2"
        // waits for 5. For "all" it is -1, which the condition below refuses, so rows are taken
        // until the reading ends or time runs out.
        const int target = rows == ReadScript::kAll ? -1 : t.RowsHeld() + static_cast<int>(rows);
        script.Allow(rows);
        if (op.starts_with("arrive:")) {
            TakeUntil(t, [&] { return target >= 0 && t.RowsHeld() >= target; });
        }
    } else if (op == "settle") {
        TakeUntil(t, [] { return false; });
    } else if (op.starts_with("fail:")) {
        t.Script()->FailAfterAllowed(arg);
    } else if (op == "take") {
        t.TakeArrivedRows();
    } else if (op.starts_with("held:")) {
        EXPECT_EQ(t.RowsHeld(), std::stoi(arg));
    } else if (op.starts_with("count:")) {
        EXPECT_EQ(t.RecordCount(), std::stoi(arg));
    } else if (op == "refuse") {
        t.RefuseWrites("The database refused the change");
    } else if (op == "accept") {
        t.AcceptWrites();
    } else {
        // FAIL returns from Apply only, so RunSteps still makes its comparisons and goes on.
        FAIL() << "unknown step " << op;
    }
}

std::string Flags(const TDataSet& t) {
    std::string flags;
    if (t.Bof()) {
        flags += 'B';
    }
    if (t.Eof()) {
        flags += 'E';
    }
    return flags.empty() ? "-" : flags;
}

}  // namespace

void RunSteps(MemoryDataSet& table, EventLog& log, const std::vector<Step>& steps) {
    // Drops the events of whatever the test did before, so that the first step does not answer for
    // them.
    log.Take();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + " '" + step.op + "'");
        std::string error;
        try {
            Apply(table, step.op);
        } catch (const Exception& e) {
            // Only an Exception becomes text to compare. Others, such as std::invalid_argument
            // from stoi on a malformed number, leave RunSteps.
            error = e.Message();
        }
        EXPECT_EQ(error, step.error);
        EXPECT_EQ(StateName(table.State()), step.state);
        EXPECT_EQ(table.RecNo(), step.recNo);
        EXPECT_EQ(Flags(table), step.flags);
        EXPECT_EQ(log.Take(), step.events);
    }
}

}  // namespace qv::test
