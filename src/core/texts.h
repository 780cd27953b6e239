// Every text the front end prints, each defined once. Texts that another
// layer prints live beside their owner (the editor launcher, the shortcut
// service, the configuration files) or come up as an error's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace zv::app::text {

// Start-up and dispatch
inline constexpr std::string_view notConfigured =
    "项目地址未配置， 请用命令zv config spaceLocation location配置地址";
inline constexpr std::string_view configureFirst = "请先配置项目地址";
// The trailing space is part of the text: the cause of the error goes directly after it, and
// without the space the two would run together.
inline constexpr std::string_view recovered = "Recover with error ";
inline constexpr std::string_view unknownFailure = "unknown failure";
// The view is copied into a std::string because operator+ on a literal and a string_view is not
// something this code can rely on. The builders below use the same conversion, so each returns an
// owned string that outlives its arguments. unknownOption("--foo") gives "不认识的选项: --foo".
inline std::string unknownOption(std::string_view word) {
    return "不认识的选项: " + std::string(word);
}
inline std::string optionTwice(std::string_view option) {
    return std::string(option) + " 只能给一次";
}
inline std::string usage(std::string_view line) { return "用法: " + std::string(line); }

// Help
inline constexpr std::string_view welcome = "\n\nwelcome to nookery\n\n";
// The argument is the whole command that went to the clipboard, not just the folder. copiedCd
// further down reports the same event without the hint about name completion in _home.
inline std::string copiedToClipboard(std::string_view cd) {
    return "已将 " + std::string(cd) + "复制到剪贴板，进入_home目录可以使用项目名自动补全";
}
inline constexpr std::string_view helpOptions = "选项:";
inline constexpr std::string_view helpSettings = "读取的设置: ";
// Takes no path: it says why nothing was copied, so it replaces copiedToClipboard or copiedCd and
// must not be printed together with them.
inline constexpr std::string_view unsafeToPaste = "路径中有粘贴时会被执行的字符，未复制到剪贴板";

// Config
inline constexpr std::string_view tooFewWords = "参数长度小于3， 请提供完整命令";
inline constexpr std::string_view badSetting = "无效的设置名秤,请检查";
inline constexpr std::string_view emptyLocation = "space地址不能为空，未保存";

// Settings
inline constexpr std::string_view settingIsDefault = "(默认)";
inline constexpr std::string_view settingUnset = "(未设置)";
// Shows the value that applies when a setting has none of its own: settingDefault("30") gives "(默认
// 30)". The constant settingIsDefault is the form without a value, and settingUnset says that
// there is no value at all.
inline std::string settingDefault(std::string_view value) {
    return "(默认 " + std::string(value) + ")";
}
// Expects keys as one finished string. The separators between the setting names are the caller's
// work, since nothing is split or joined here.
inline std::string noSuchSetting(std::string_view key, std::string_view keys) {
    return "没有设置 " + std::string(key) + "，可用的设置: " + std::string(keys);
}
inline constexpr std::string_view settingsUsage = "用法: zv settings [设置名]";

// Listings
inline constexpr std::string_view listingProjects = ">->- listing all projects ";
inline constexpr std::string_view listingTagsOfProject = ">->- listing all tags of the project";
inline constexpr std::string_view listingWithTags = ">->- listing projects with those tags ";
inline constexpr std::string_view allTags = "all tags ";
inline constexpr std::string_view listingAllTags = ">->- listing all tags ";
inline constexpr std::string_view noProjectListed = "没有该项目，请检查项目名是否正确";
inline constexpr std::string_view noTag = "找不到tag： ";

// Tags
inline constexpr std::string_view projectNotExist = "project not exist";
inline constexpr std::string_view invalidTag = "tag名无效，已跳过: ";
inline constexpr std::string_view askTag = "请输入tag name";
inline constexpr std::string_view askProject = "请输入project name";
inline constexpr std::string_view removingTag = "222";
inline constexpr std::string_view cannotRemoveTag = "fail to delete tag ";
inline constexpr std::string_view removedTag = "success delete tag ";
// Project comes first and tag second. Both are string_view, so swapped arguments compile and print
// a wrong sentence.
inline std::string notCarried(std::string_view project, std::string_view tag) {
    return "project " + std::string(project) + " 不存在tag " + std::string(tag) + " ";
}

// Open
inline constexpr std::string_view askName = "请提供name";
inline constexpr std::string_view noProjectOpened = "没有该项目，请检查名称或space的位置设置";
// Names the refused program so that the user can type it in the command. The stated reasons are
// that a program remembered by the space lies inside the space or belongs to another user; naming
// it explicitly is the way round that the text offers.
inline std::string rememberedNotRun(std::string_view program) {
    return "不运行 space 记下的程序 " + std::string(program) +
           ": 它在 space 中或属于别的用户。要用它，请在命令中写出它";
}

// Create
inline constexpr std::string_view askUrl = "请提供git仓库地址";
inline constexpr std::string_view noNameInUrl = "无法从地址得到项目名，未克隆: ";
inline constexpr std::string_view repositoryName = "仓库名字：";
inline constexpr std::string_view cloning = "开始克隆仓库...";
// Ends in a space because the exit code follows it. A clone that ended for a reason with no exit
// code to show is reported through cloneStopped, which takes words instead.
inline constexpr std::string_view cloneFailed = "git clone 失败，退出码 ";
inline std::string cloneStopped(std::string_view why) {
    return "git clone 失败，" + std::string(why);
}
inline std::string cloneOptionRefused(std::string_view word) {
    return "git clone 的选项 " + std::string(word) + " 不会在项目文件夹中留下工作区，未克隆";
}
// Separate from cloneOptionRefused because the ground differs: progress output is the evidence
// that a clone is still moving, so an option that turns it off would make a slow clone look like a
// stuck one.
inline std::string cloneOptionSilences(std::string_view word) {
    return "git clone 的选项 " + std::string(word) + " 会关掉进度，进度是判断克隆是否卡住的依据，未克隆";
}
// The text says that the clone has been deleted, so it is true only after the removal has
// succeeded. The same holds for cloneNoHead below.
inline constexpr std::string_view cloneNotOwnWorkTree =
    "克隆出的仓库不以它的文件夹为工作区（模板或选项把工作区放到了别处），已删除";
inline constexpr std::string_view cloneNoHead =
    "克隆出的仓库的 HEAD 既不是提交，也不是尚无提交的分支，已删除";
inline constexpr std::string_view clonedElsewhere = "另一个 zv 正在克隆它（或它留下的 git 还在运行）";
// States that nothing was cloned and asks the user to try again later. clonedElsewhere gives the
// same cause as a bare reason, without the project name or the advice.
inline std::string cloneBusy(std::string_view name) {
    return "另一个 zv 正在克隆 " + std::string(name) + "（或它留下的 git 还在运行），未克隆；它结束后再试";
}
// Reports a finished decision: the project exists with the same origin and no clone is made.
// sameOriginElsewhere, by contrast, announces that a further clone is made anyway.
inline std::string sameOrigin(std::string_view name) {
    return "项目 " + std::string(name) + " 已存在，origin 相同，不再克隆";
}
// Before a clone of a repository that other projects already have.
inline std::string sameOriginElsewhere(std::string_view names) {
    // names goes in as it is, so several projects must already be joined into one string.
    return "项目 " + std::string(names) + " 的 origin 已是这个仓库，仍再克隆一份";
}
// The order is name, the origin found in the existing project, then the requested address. The
// last two are easy to swap, and the compiler cannot tell them apart, yet the message would then
// blame the wrong repository.
inline std::string nameTaken(std::string_view name, std::string_view theirs,
                             std::string_view ours) {
    return "项目 " + std::string(name) + " 已存在，它的 origin 是 " + std::string(theirs) +
           "，不是 " + std::string(ours) + "；未改动，可用 --as 另取一个名字";
}
// Used in place of nameTaken when there is no origin to quote; passing an empty theirs there would
// leave a hole in the sentence.
inline std::string nameTakenNoOrigin(std::string_view name, std::string_view ours) {
    return "项目 " + std::string(name) + " 已存在，它没有 origin，不是 " + std::string(ours) +
           "；未改动，可用 --as 另取一个名字";
}

// Tidy
inline constexpr std::string_view cannotReadSpace = "打开space时出错,请检查地址";
// Describes one pattern: no project in _home while tags still hold shortcuts. An unmounted disk
// looks just like that, and cleaning up then would remove shortcuts whose projects still exist,
// hence the promise that nothing was changed.
inline constexpr std::string_view homeLooksUnmounted =
    "_home中没有任何项目，tag中却有快捷方式，可能_home所在的磁盘未挂载，未做任何改动";
inline std::string unfinishedClone(std::string_view path) {
    // This and the next two texts each name a different way to get rid of the leftover: creating
    // the project again, adopting the repository again, or running zv rm again. Keep the advice in
    // step with the command that does the deleting.
    return "未完成的克隆: " + std::string(path) + "，下次创建该项目时会删除";
}
inline std::string unfinishedAdoptCopy(std::string_view path) {
    return "未完成的收入 (跨卷复制的副本): " + std::string(path) + "，下次收入该仓库时会删除";
}
inline std::string unfinishedRemoval(std::string_view path) {
    return "未完成的删除: " + std::string(path) + "，再运行 zv rm 该项目名即可删完";
}
// Differs from unfinishedRemoval in writing the project name into the command, so the user can run
// it as printed. It needs the project's name as zv rm takes it, besides the path of the leftover.
inline std::string unfinishedRemovalOf(std::string_view path, std::string_view project) {
    return "未完成的删除: " + std::string(path) + "，再运行 zv rm " + std::string(project) +
           " 即可删完";
}
inline std::string linkSkipped(std::string_view tag) {
    return std::string(tag) + "是链接，指向space之外，已跳过";
}
inline std::string renameFailed(std::string_view path, std::string_view why) {
    return std::string(path) + "  重命名失败" + std::string(why);
}
inline std::string cannotRemoveShortcut(std::string_view shortcut) {
    return "删除无效project:" + std::string(shortcut) + "失败";
}
inline std::string cannotRemoveEmptyTag(std::string_view tag) {
    return "删除空tag" + std::string(tag) + "失败";
}
inline std::string foreignFolder(std::string_view tag, std::string_view name) {
    return std::string(tag) + "文件夹下有个名为" + std::string(name) + "的文件夹";
}
inline std::string foreignFile(std::string_view tag, std::string_view name) {
    return std::string(tag) + "文件夹下有个名为" + std::string(name) + "的其它文件";
}

// Jump
inline std::string ambiguous(std::string_view typed) {
    // Ends in a full-width colon because the matching projects are to follow; the function itself
    // receives only what was typed.
    return "名称 " + std::string(typed) + " 对应多个项目：";
}
// The typed word comes first and the project used instead comes second. matchedProject("nook",
// "nookery") says that there is no project nook and that nookery is used.
inline std::string matchedProject(std::string_view typed, std::string_view project) {
    return "没有名为 " + std::string(typed) + " 的项目，使用 " + std::string(project);
}
inline std::string copiedCd(std::string_view cd) {
    return "已将 " + std::string(cd) + " 复制到剪贴板";
}
// The backslashes only escape the quotes for C++; the user sees eval "$(zv init bash)". The
// adjacent literals are joined with nothing between them, so the space after zv at the end of the
// first piece is needed to get "zv init fish".
inline constexpr std::string_view enableJumpPosix =
    "要让 zv cd 直接进入目录，请在 ~/.bashrc 中加入 eval \"$(zv init bash)\"（zsh 同理，fish 用 zv "
    "init fish | source）";
// Out-String belongs to the command: PowerShell hands over a program's output line by line, while
// Invoke-Expression wants one string. The literal breaks after "zv init " and relies on that last
// space when the pieces are joined.
inline constexpr std::string_view enableJumpWindows =
    "要让 zv cd 直接进入目录，请在 PowerShell 的 $PROFILE 中加入 Invoke-Expression (& zv init "
    "powershell | Out-String)；cmd 中用 zvcd";
inline constexpr std::string_view unknownShell = "不支持的shell，可用：bash zsh fish powershell";

// Config
inline std::string createdFolder(std::string_view path) { return "已创建目录 " + std::string(path); }
inline std::string spaceMissing(std::string_view folder) {
    return "配置的space目录不存在: " + std::string(folder) +
           "，请用 zv config spacelocation 目录 重新设置";
}
// Warns before a folder with other content becomes the space: tidy would treat each folder in it
// as a tag. The count is printed as given, with no special wording for 0 or 1.
inline std::string folderHasEntries(std::string_view folder, size_t entries) {
    return std::string(folder) + " 中已有 " + std::to_string(entries) +
           " 个条目，没有 _home；tidy 会把其中每个文件夹都当作 tag";
}
// The folder is written twice, first as the subject and then inside the zv adopt command, so it
// should be given in a form the user can type. The advice has an order: set the space elsewhere
// first, then adopt this folder into it.
inline std::string spaceAmongRepositories(std::string_view folder) {
    return std::string(folder) +
           " 之下有 git 仓库，不宜用作 space: 请把 space 设在别处 (zv config spacelocation 另一个目录)，再用 zv adopt " +
           std::string(folder) + " 把它们收入";
}
// The capital N marks no as the default answer by convention. There is no newline, which leaves
// the cursor after the question for the reply.
inline constexpr std::string_view askUseFolder = "仍要把它设为space吗？(y/N) ";
inline constexpr std::string_view locationNotSaved = "未保存";

// Many repositories at once: status, fetch, pull, each
inline constexpr std::string_view notAWorkTree = "不是 git 工作区";
inline constexpr std::string_view noUpstream = "没有上游分支，已跳过";
inline constexpr std::string_view dirtySkipped = "有未提交的改动，已跳过";
inline constexpr std::string_view noRemote = "没有远程仓库，已跳过";
inline constexpr std::string_view detachedSkipped = "HEAD 游离，不在分支上，已跳过";
inline constexpr std::string_view noCommitSkipped = "分支上还没有提交，已跳过";
inline constexpr std::string_view upstreamGone = "上游分支已从远程删除，已跳过";
// what is the name of the unfinished operation and starts the sentence. rmInProgress and
// adoptInProgress begin the same way but end differently, because those commands refuse rather
// than skip.
inline std::string inProgressSkipped(std::string_view what) {
    return std::string(what) + " 正在进行，已跳过";
}
inline constexpr std::string_view upToDate = "已是最新";
// A pull with nothing incoming, whose branch has commits of its own.
inline std::string upToDateAhead(int64_t ahead) {
    return "已是最新，本地领先 " + std::to_string(ahead) + " 个提交";
}
inline constexpr std::string_view nothingToPush = "没有要推送的提交，已跳过";
inline constexpr std::string_view noPushTarget = "分支没有推送目标，已跳过";
// Remote and branch are passed apart and joined here with a slash, so "origin" and "main" become
// origin/main. A remote argument that already contained the slash form would print it twice.
inline std::string pushTargetUnknown(std::string_view remote, std::string_view branch) {
    return "不知道 " + std::string(remote) + "/" + std::string(branch) +
           " 上有什么（先 fetch，或手动推送新分支），已跳过";
}
inline std::string pushed(int64_t commits, std::string_view remote, std::string_view branch) {
    return "已推送 " + std::to_string(commits) + " 个提交到 " + std::string(remote) + "/" +
           std::string(branch);
}
// pull only fast-forwards: the advice is what the user does by hand.
inline std::string pushRejected(std::string_view branch) {
    return "远程有本地没有的提交，推送被拒绝；请 fetch 后手动合并或变基分支 " + std::string(branch) +
           "，再推送";
}
// Shortens both commit ids to seven characters, as in "0123456..89abcde (3 个提交)". substr from
// position 0 accepts shorter input, even an empty view, and then just returns what there is.
inline std::string pulled(std::string_view from, std::string_view to, int64_t commits) {
    return std::string(from.substr(0, 7)) + ".." + std::string(to.substr(0, 7)) + " (" +
           std::to_string(commits) + " 个提交)";
}
// The branches of the remote that moved: at most five named.
inline constexpr std::string_view fetchedBranches = "已更新 ";
inline constexpr std::string_view newBranch = "（新）";
inline constexpr std::string_view goneBranch = "（已删除）";
// Takes the total, not the number left unnamed. With 8 branches of which five are listed, pass 8
// to get " 等 8 个". rmAndMore counts the other way, by what was left out.
inline std::string moreBranches(size_t all) { return " 等 " + std::to_string(all) + " 个"; }
inline constexpr std::string_view interrupted = "已中断";
inline constexpr std::string_view failedWord = "失败";
inline constexpr std::string_view askProgram = "请在 -- 之后提供要运行的程序";
inline constexpr std::string_view running = "正在运行: ";
// The four cause texts end in a colon because they head groups of failed projects; causeOther
// takes whatever fits none of the first three.
inline constexpr std::string_view causeCredentials = "需要凭据:";
inline constexpr std::string_view causeTimedOut = "超时:";
inline constexpr std::string_view causeNotFastForward = "不能快进:";
inline constexpr std::string_view causeOther = "其它:";
// mine counts the commits that upstream lacks and theirs the ones that the local branch lacks.
// diverged(2, 5) describes a branch with work on both sides, which is why no fast-forward is
// possible.
inline std::string diverged(int64_t mine, int64_t theirs) {
    return "本地有 " + std::to_string(mine) + " 个上游没有的提交，上游有 " +
           std::to_string(theirs) + " 个新提交，不能快进";
}
// Names at most five of the paths.
inline std::string wouldOverwrite(const std::vector<std::string>& paths) {
    std::string out = "会覆盖未跟踪或被忽略的文件，未合并: ";
    // The index test puts ", " before every path but the first, so there is no separator to trim
    // at the end. The result of the conditional is a plain C string; the std::string to its right
    // makes the + a concatenation.
    for (size_t i = 0; i < paths.size() && i < 5; i++) out += (i ? ", " : "") + paths[i];
    // Gives the total of paths, not the remainder: seven paths print five names and then " 等 7 个".
    // With exactly five, everything has been named and the suffix is left out.
    if (paths.size() > 5) out += " 等 " + std::to_string(paths.size()) + " 个";
    return out;
}
// Unsigned and 32 bits wide, so large Windows codes stay positive: 0xC0000005 prints as
// 3221225477.
inline std::string exitedWith(uint32_t status) { return "退出码 " + std::to_string(status); }
// Measures the whole run against a limit. stalledFor reports silence instead, the seconds without
// any data, so a long but busy transfer belongs to neither. timedOutWord and stalledWord below are
// the same two outcomes without the number.
inline std::string timedOutAfter(int64_t seconds) {
    return "超过 " + std::to_string(seconds) + " 秒仍未完成，已停止";
}
inline std::string stalledFor(int64_t seconds) {
    return std::to_string(seconds) + " 秒没有收到任何数据，已停止";
}
inline constexpr std::string_view timedOutWord = "超时，已停止";
inline constexpr std::string_view stalledWord = "没有收到任何数据，已停止";
inline constexpr std::string_view locksLeft = "留下的锁文件（zv 未删除，确认没有 git 在运行后可手动删除）:";
// A compact form for a progress display: runningFor("nookery", 12) gives "nookery 12s".
// moreRunning adds a mark such as "+3" for the ones not named.
inline std::string runningFor(std::string_view name, int64_t seconds) {
    return std::string(name) + " " + std::to_string(seconds) + "s";
}
inline std::string moreRunning(size_t n) { return "+" + std::to_string(n); }
inline constexpr std::string_view eachDone = "完成";
inline constexpr std::string_view statusNoRemote = "没有远程仓库";
// Five counts of the same type, printed in parameter order, so a swapped pair compiles unnoticed.
// They are not meant to add up to projects: one project can have changes and be both ahead and
// behind.
inline std::string statusSummary(size_t projects, size_t dirty, size_t ahead, size_t behind,
                                 size_t failed) {
    return "共 " + std::to_string(projects) + " 个项目, " + std::to_string(dirty) +
           " 个有改动, " + std::to_string(ahead) + " 个领先, " + std::to_string(behind) +
           " 个落后, " + std::to_string(failed) + " 个失败";
}
// The order is total, updated, up to date, skipped, failed: batchSummary(10, 4, 3, 2, 1) reads 10
// projects, 4 updated, 3 up to date, 2 skipped, 1 failed. Nothing checks that the parts add up to
// the total.
inline std::string batchSummary(size_t projects, size_t updated, size_t upToDate, size_t skipped,
                                size_t failed) {
    return "共 " + std::to_string(projects) + " 个项目, " + std::to_string(updated) + " 个已更新, " +
           std::to_string(upToDate) + " 个已是最新, " + std::to_string(skipped) + " 个已跳过, " +
           std::to_string(failed) + " 个失败";
}
// Inside this function the parameter pushed hides the function of the same name above, so that
// function cannot be called here without qualification.
inline std::string pushSummary(size_t projects, size_t pushed, size_t skipped, size_t failed) {
    return "共 " + std::to_string(projects) + " 个项目, " + std::to_string(pushed) + " 个已推送, " +
           std::to_string(skipped) + " 个已跳过, " + std::to_string(failed) + " 个失败";
}
inline std::string runSummary(size_t projects, size_t failed) {
    return "共 " + std::to_string(projects) + " 个项目, " + std::to_string(failed) + " 个失败";
}

// Remove
inline constexpr std::string_view rmUsage = "用法: zv rm 项目名 [--yes] [--offline]";
inline constexpr std::string_view noProjectRemoved = "没有该项目，请检查项目名是否正确";
inline constexpr std::string_view rmRefused = "未删除任何东西，原因:";
// The reasons rm refuses for, without indentation: their printer
// (reasonLines in src/git/git_local_work.h) gives them their place.
inline constexpr std::string_view rmNoGit = "找不到 git，无法检查项目，请手动删除";
inline constexpr std::string_view rmNotWorkTree = "不是 git 工作区，请手动删除";
inline constexpr std::string_view rmChanges = "有改动:";
// This and the next three are fragments without separators or punctuation, so that several kinds
// of change can be put together under rmChanges. A count of zero is printed as well; leaving it
// out is up to the caller.
inline std::string rmStaged(int64_t n) { return "已暂存 " + std::to_string(n); }
inline std::string rmChanged(int64_t n) { return "未暂存 " + std::to_string(n); }
inline std::string rmUntracked(int64_t n) { return "未跟踪 " + std::to_string(n); }
inline std::string rmConflicts(int64_t n) { return "冲突 " + std::to_string(n); }
inline std::string rmInProgress(std::string_view what) {
    return std::string(what) + " 正在进行";
}
inline std::string rmStashes(int64_t n) { return "有 " + std::to_string(n) + " 个 stash"; }
// Three headings split what exists only locally: commits on branches or tags, commits held by
// other refs, and refs that point straight at a tree or file contents, where there is no commit to
// compare.
inline constexpr std::string_view rmUnpushed = "这些分支或标签有远程分支中没有的提交:";
inline constexpr std::string_view rmDetachedHead = "HEAD（游离）";
inline constexpr std::string_view rmUnpushedRefs = "这些引用有远程没有的提交:";
inline constexpr std::string_view rmUnheldContents = "这些引用指向远程没有的树或文件内容:";
inline constexpr std::string_view rmHasWorktrees = "有链接的工作树 (git worktree list)";
inline constexpr std::string_view rmIsWorktree = "本身是另一个仓库的链接工作树";
inline std::string rmGitFailed(std::string_view why) { return "git 出错: " + std::string(why); }
inline constexpr std::string_view rmHiddenEdits =
    "这些文件有 git status 不显示的改动 (skip-worktree 或 assume-unchanged):";
// Here n is the number of entries left out. The parentheses in std::string(indent, ' ') select the
// constructor that repeats a character; braces would select the list of characters. rmAndMore(3,
// 4) gives four spaces and then "还有 3 个".
inline std::string rmAndMore(size_t n, size_t indent) {
    return std::string(indent, ' ') + "还有 " + std::to_string(n) + " 个";
}
inline std::string rmRemoteUnasked(std::string_view remote, std::string_view why) {
    return "无法询问远程 " + std::string(remote) + ": " + std::string(why);
}
inline constexpr std::string_view rmTryOffline =
    "不能联网时可加 --offline，以远程跟踪分支为准";
// Explains why a healthy remote can look stalled: git shows nothing until the full list of refs
// has arrived, so with very many refs the silence can outlast stalltime.
inline constexpr std::string_view rmStallHint =
    "git 收到远程的全部引用后才显示；引用很多的远程可能需要调大 stalltime (zv config stalltime 秒数)";
inline constexpr std::string_view rmAskingRemotes = "正在询问远程: ";
inline std::string rmMount(std::string_view place) {
    return std::string(place) + " 是另一个文件系统的挂载点，zv 不会进入删除；先卸载它";
}
inline std::string rmMountUnchecked(std::string_view why) {
    return "无法检查挂载点: " + std::string(why);
}
// A heading for reasons found inside a submodule, hence the colon. rmInNested does the same for a
// repository that merely lies in the work tree.
inline std::string rmInSubmodule(std::string_view place) {
    return "子模块 " + std::string(place) + ":";
}
inline std::string rmInNested(std::string_view place) {
    return "内嵌的仓库 " + std::string(place) + ":";
}
// Names the project that borrows objects through objects/info/alternates. Such a borrower has no
// copies of them, so deleting the lender would break its history; that is why this counts as a
// reason to refuse.
inline std::string rmBorrowedBy(std::string_view project) {
    return "项目 " + std::string(project) + " 借用它的对象 (objects/info/alternates)";
}
inline constexpr std::string_view rmOffline = "离线: 未询问远程，以远程跟踪分支为准";
inline constexpr std::string_view rmIgnoredHeader = "这些被忽略的文件也会删除:";
// The two leading spaces set the entry below rmIgnoredHeader. The lists of what will be deleted
// carry their indentation in the text, unlike the refusal reasons above.
inline std::string rmIgnoredFolder(std::string_view entry, size_t files) {
    return "  " + std::string(entry) + " (" + std::to_string(files) + " 个文件)";
}
// A size in bytes, in binary units above 1 KiB, with one decimal.
inline std::string byteSize(uint64_t n) {
    // Small sizes stay exact: 1023 prints "1023 字节", and 1024 is the first value to go through the
    // units, as "1.0 KiB".
    if (n < 1024) return std::to_string(n) + " 字节";
    constexpr std::string_view units[] = {"KiB", "MiB", "GiB", "TiB"};
    size_t u = 0;
    uint64_t scale = 1024;
    // Throughout the loop scale is the number of bytes in units[u]. Dividing n, rather than
    // multiplying scale for the comparison, keeps the test from overflowing. The first condition
    // stops at the last unit, so anything larger is still given in TiB, with more digits before
    // the point.
    while (u + 1 < std::size(units) && n / scale >= 1024) {
        scale *= 1024;
        u++;
    }
    // Counts tenths of the unit in whole numbers; adding half of scale rounds to the nearest
    // instead of down. For n = 5000000 the loop ends with scale 1048576, and (50000000 + 524288) /
    // 1048576 is 48, printed as "4.8 MiB".
    const uint64_t tenths = (n * 10 + scale / 2) / scale;
    // Splits the tenths again: 48 gives 4 and 8. The decimal is kept when it is zero, so 2048
    // prints "2.0 KiB".
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " +
           std::string(units[u]);
}
inline constexpr std::string_view rmLocalOnlyHeader = "这些只在本地的内容也会删除:";
inline constexpr std::string_view rmUnadvertisedTags =
    "  附注标签，远程没有它们的标签对象 (标签说明和签名只在这里):";
inline constexpr std::string_view rmOfflineTags = "  离线: 附注标签只按所指的提交判断，未核对远程有没有标签对象";
inline constexpr std::string_view rmUncheckedContents =
    "  离线: 这些引用指向树或文件内容，未核对远程有没有:";
// bytes is the raw total and is formatted by byteSize, so it must not be scaled beforehand: 2
// objects with 1536 bytes together read "2 个，共 1.5 KiB".
inline std::string rmLfsObjects(size_t n, uint64_t bytes, std::string_view path) {
    return "  Git LFS 对象 " + std::to_string(n) + " 个，共 " + byteSize(bytes) + " (" +
           std::string(path) + ")";
}
// Indented by four spaces rather than two, which places it as a remark under the rmLfsObjects
// line.
inline constexpr std::string_view rmLfsUnasked = "    zv 无法询问 LFS 服务器是否已有这些对象";
// The objects are reached through a link here, so deleting the project takes the link and leaves
// them in place. This line therefore tells what stays, although it stands among lines about what
// goes.
inline std::string rmLfsLinkStays(std::string_view link) {
    return "  Git LFS 对象在链接 " + std::string(link) + " 后面: 只删除链接，它指向的对象留下";
}
inline std::string rmReflogOnly(size_t n) {
    return "  只有 reflog 记得的提交 " + std::to_string(n) + " 个";
}
inline constexpr std::string_view rmOwnHooks = "  自己的钩子:";
inline std::string rmExcludeRules(std::string_view path, size_t n) {
    return "  " + std::string(path) + " 中的规则 " + std::to_string(n) + " 条";
}
inline std::string rmUnfinished(std::string_view path) {
    return "上次未完成的删除: " + std::string(path) + "，这次一并删除";
}
// The promise that nothing was deleted holds only while the project is untouched. Once files have
// gone, rmLeftover is the text that fits.
inline std::string rmHeld(std::string_view path) {
    return "未删除任何东西: " + std::string(path) + " 被其他程序占用，关闭该程序后再运行 zv rm";
}
inline std::string rmNotRenamed(std::string_view why) {
    return "未删除任何东西: " + std::string(why);
}
// removed is what has already gone and left is what remains under path. The two counts have the
// same type, and swapping them would compile and misstate how far the deletion got. name completes
// the zv rm command that finishes the job.
inline std::string rmLeftover(size_t removed, std::string_view path, size_t left,
                              std::string_view name) {
    return "已删除 " + std::to_string(removed) + " 个文件和目录，" + std::string(path) +
           " 中还剩 " + std::to_string(left) + " 个；关闭占用的程序后再运行 zv rm " +
           std::string(name);
}
inline std::string rmIsLink(std::string_view path) {
    return std::string(path) + " 是链接，只删除链接本身，不动它指向的目录";
}
// Asks for the project's name rather than for y, so a habitual yes does not confirm a deletion;
// rmNotConfirmed is the answer to a mismatch. The prompt ends in a space and has no newline.
inline std::string rmTypeName(std::string_view name) {
    return "将删除项目 " + std::string(name) + "，输入项目名确认: ";
}
inline constexpr std::string_view rmNotConfirmed = "输入与项目名不符，未删除";
// Covers input that is not a terminal, where nobody can type the name that rmTypeName asks for;
// --yes takes the place of that answer.
inline constexpr std::string_view rmNeedsYes = "标准输入不是终端，未删除；确认删除请在项目名后加 --yes";
inline std::string rmRemoved(std::string_view path) { return "已删除 " + std::string(path); }
inline std::string rmRemovedShortcut(std::string_view path) {
    return "已删除快捷方式 " + std::string(path);
}
inline std::string rmShortcutFailed(std::string_view why) {
    return "删除快捷方式失败: " + std::string(why);
}
inline std::string rmStopped(std::string_view why) { return "删除中止: " + std::string(why); }

// Adopt
inline constexpr std::string_view adoptUsage =
    "用法: zv adopt 目录... [--tag 标签]... [--as 名字] [--yes] [--dry-run] [--verbose]";
// Indented because these lines form the list of planned moves that adoptQuestion refers to as the
// repositories above. The order is from, then to; adoptDone takes them the other way round.
inline std::string adoptMove(std::string_view from, std::string_view to) {
    return "  " + std::string(from) + " → " + std::string(to);
}
// why is a phrase that follows a colon. The short reasons below, such as adoptNotFolder or
// adoptInSpace, are worded without a subject and fit there.
inline std::string adoptRefused(std::string_view path, std::string_view why) {
    return "未收入 " + std::string(path) + ": " + std::string(why);
}
inline std::string adoptNothingIn(std::string_view folder) {
    return "没有找到 git 工作区: " + std::string(folder);
}
inline std::string adoptUnreadable(std::string_view why) { return "跳过无法读取的目录: " + std::string(why); }
inline constexpr std::string_view adoptNotFolder = "不是目录";
inline constexpr std::string_view adoptInSpace = "已在 space 中";
inline constexpr std::string_view adoptHoldsSpace = "包含 space，不能移入其中";
inline constexpr std::string_view adoptHoldsHome = "包含用户主目录 (dotfiles 仓库)，不能移动";
// A .git file only points to a repository kept elsewhere, as in a linked work tree or a submodule.
// Moving such a folder by itself would leave that repository with a wrong path to it.
inline constexpr std::string_view adoptGitFile = ".git 是文件 (链接的工作树或子模块)，只能随它的仓库一起移动";
inline constexpr std::string_view adoptGitLink = ".git 是链接";
inline constexpr std::string_view adoptNoRepository = ".git 中没有 git 仓库";
inline constexpr std::string_view adoptCoreWorktree = "设置了 core.worktree，工作区不在这里";
inline constexpr std::string_view adoptIsMount = "本身是挂载点 (另一个文件系统的根)，不能移动";
inline std::string adoptHoldsMount(std::string_view place) {
    return std::string(place) + " 是另一个文件系统的挂载点，不能随仓库移动；先卸载它";
}
inline std::string adoptInProgress(std::string_view what) {
    return std::string(what) + " 正在进行，完成或中止后再收入";
}
inline constexpr std::string_view adoptIndexLock =
    "有 .git/index.lock: git 正在运行，或异常结束后留下了它";
inline std::string adoptBadName(std::string_view name) {
    return "目录名 " + std::string(name) + " 不能用作项目名";
}
inline std::string adoptTaken(std::string_view name) {
    return "_home 中已有 " + std::string(name);
}
// outer is the enclosing repository. This is information rather than a failure, since the inner
// one moves along with it.
inline std::string adoptPartOf(std::string_view outer) {
    return "在 " + std::string(outer) + " 之中，是它的一部分，随它一起移动";
}
inline constexpr std::string_view adoptNoGit = "找不到 git，无法检查或修复";
inline std::string adoptQuestion(size_t n) {
    return "收入以上 " + std::to_string(n) + " 个仓库？[y/N] ";
}
inline constexpr std::string_view adoptNotConfirmed = "未收入任何仓库";
inline constexpr std::string_view adoptNeedsYes = "标准输入不是终端，未收入；确认请加 --yes";
// The last line of every dry run (adopt, import).
inline constexpr std::string_view dryRunDone = "试运行，未改动任何东西";
// The new place comes first and the old one second, the reverse of adoptMove. copied selects the
// ending that mentions a checked copy across volumes; a plain move just closes the bracket.
inline std::string adoptDone(std::string_view to, std::string_view from, bool copied,
                             const std::vector<std::string>& tags) {
    std::string line = "已收入 " + std::string(to) + " (原在 " + std::string(from) +
                       (copied ? "，跨卷复制并检查过)" : ")");
    // The first tag brings the label and the later ones a comma: tags a and b give "，tag: a, b".
    // With no tags the loop does not run and the line ends at the bracket.
    for (size_t i = 0; i < tags.size(); i++) line += (i == 0 ? "，tag: " : ", ") + tags[i];
    return line;
}
// The parameters are in the opposite order to the sentence: name is the project name both would
// get, while other is the repository in the same run that already claims it.
inline std::string adoptTakenInRun(std::string_view name, std::string_view other) {
    return "本次收入的 " + std::string(other) + " 也叫 " + std::string(name);
}
// A continuation rather than a message of its own: it starts with a semicolon so that it can be
// appended to a refusal. It spells out the command that adopts the same tree under the suggested
// name.
inline std::string adoptOtherName(std::string_view tree, std::string_view name) {
    return "；可另取名字: zv adopt " + std::string(tree) + " --as " + std::string(name);
}
inline std::string adoptAsMany(size_t n) {
    return "其中有 " + std::to_string(n) + " 个仓库，--as 只能给一个仓库取名";
}
inline constexpr std::string_view adoptAsOneFolder = "--as 只能用于一个目录，其中只有一个仓库";
inline std::string adoptBadTag(std::string_view tag) {
    return "tag名无效: " + std::string(tag) + "，未收入任何仓库";
}
inline std::string adoptCopying(std::string_view from) {
    return "不在同一个卷上，复制并检查: " + std::string(from);
}
// Makes two claims besides the error: the copy is gone and the original is untouched.
// adoptCheckFailed and adoptChanged make the same claims, so these texts are true only after the
// copy has been removed and before anything is done to the source.
inline std::string adoptCopyFailed(std::string_view why) {
    return "复制失败，已删除副本，原处未动: " + std::string(why);
}
// what names the comparison that failed; adoptCheckFiles and adoptCheckStatus are worded to fill
// the brackets.
inline std::string adoptCheckFailed(std::string_view what) {
    return "副本与原处不符 (" + std::string(what) + ")，已删除副本，原处未动";
}
inline constexpr std::string_view adoptCheckFiles = "文件或大小";
inline constexpr std::string_view adoptCheckStatus = "git status";
// A success with a remainder: the repository is already in its new place, and what is left at path
// is the old one, partly deleted.
inline std::string adoptSourceLeft(std::string_view path, std::string_view why) {
    return "已收入，但原处 " + std::string(path) + " 未能删完: " + std::string(why);
}
inline std::string adoptRepairFailed(std::string_view why) {
    return "git worktree repair 出错: " + std::string(why);
}
inline std::string adoptGitFailed(std::string_view why) { return "git 出错: " + std::string(why); }
inline std::string adoptChanged(std::string_view path) {
    return "复制期间 " + std::string(path) + " 有了改动，已删除副本，原处未动";
}
// aside is where the original now lies under another name. The path matters most here, because the
// user has to move the original back by hand.
inline std::string adoptNotPutBack(std::string_view aside, std::string_view why) {
    return "原处留在 " + std::string(aside) + "，未能移回原名: " + std::string(why);
}
// Leaves the decision to the user, since the leftover may be the original repository rather than a
// spare copy. unfinishedAdoptCopy is the case where a later run deletes the remainder itself.
inline std::string adoptLeftover(std::string_view path) {
    return "上次收入留下了 " + std::string(path) + ": 里面可能是原来的仓库，请检查后自行处理";
}
inline std::string adoptBorrowedBy(std::string_view borrower) {
    return "仓库 " + std::string(borrower) + " 借用它的对象 (objects/info/alternates)，它不能移动";
}
// The three phrases below it, adoptNotGitdir, adoptIsLink and adoptQuoted, are worded to follow
// its colon as why.
inline std::string adoptLinkUnusable(std::string_view path, std::string_view why) {
    return "无法改写 " + std::string(path) + ": " + std::string(why);
}
inline constexpr std::string_view adoptNotGitdir = "不是 gitdir: 链接";
inline constexpr std::string_view adoptIsLink = "是链接";
inline constexpr std::string_view adoptQuoted = "带引号的路径";
inline std::string adoptTrackedBy(std::string_view tree) {
    return "在工作区 " + std::string(tree) + " 之中，它跟踪这里的文件 (或把这里当作子模块)";
}
inline std::string adoptRewriteFailed(std::string_view why) {
    return "改写仓库中的路径出错: " + std::string(why);
}
inline std::string adoptFsckFailed(std::string_view path, std::string_view why) {
    return "git fsck 在 " + std::string(path) + " 中发现问题: " + std::string(why);
}

}  // namespace zv::app::text

namespace zv::app::text {

// Manifests: export and import
inline constexpr std::string_view mfNoProjects = "清单中应有 projects 列表";
// Puts the line number in front of another text: mfAt(12, mfNoName) gives "第 12 行: 缺少 name". This
// lets the manifest texts below stay free of positions.
inline std::string mfAt(int line, std::string_view why) {
    return "第 " + std::to_string(line) + " 行: " + std::string(why);
}
inline constexpr std::string_view mfNotEntry = "项目应是含有 name 的映射";
inline constexpr std::string_view mfNoName = "缺少 name";
inline constexpr std::string_view mfNoUrl = "remote 缺少 url";
inline std::string mfUnknownKey(std::string_view key) { return "未知的键 " + std::string(key); }
inline std::string mfNotText(std::string_view key) { return std::string(key) + " 应是文本"; }
inline std::string mfNotList(std::string_view key) { return std::string(key) + " 应是列表"; }
inline std::string mfBadName(std::string_view name) { return "项目名无效: " + std::string(name); }
inline std::string mfBadTag(std::string_view tag) { return "tag 名无效: " + std::string(tag); }
inline std::string mfBadRemote(std::string_view name) {
    return "remote 名无效: " + std::string(name);
}
inline std::string mfTwiceRemote(std::string_view name) {
    return "remote 重复: " + std::string(name);
}
inline std::string mfBadBranch(std::string_view name) { return "分支名无效: " + std::string(name); }
inline std::string mfBadEditor(std::string_view name) {
    return "editor 无效: " + std::string(name);
}
// why goes between full-width brackets, and the url texts further down are phrased for that place:
// a url refused with urlScheme ends in "（不支持的协议）".
inline std::string mfBadUrl(std::string_view url, std::string_view why) {
    return "地址被拒绝: " + std::string(url) + "（" + std::string(why) + "）";
}
inline std::string mfTwice(std::string_view name) { return "项目重复: " + std::string(name); }
inline std::string mfLaterDocument(int line) {
    return "清单只能有一个 YAML 文档，第 " + std::to_string(line) + " 行又开始了一个";
}
// Carries its own line and column, so wrapping it in mfAt would state the position twice. Both are
// int, with the line first.
inline std::string mfRepeatedKey(std::string_view key, int line, int column) {
    return "键 " + std::string(key) + " 重复（第 " + std::to_string(line) + " 行第 " +
           std::to_string(column) + " 列）";
}
inline constexpr std::string_view urlEmpty = "地址为空";
inline constexpr std::string_view urlControl = "含有控制字符";
// git reads a word that starts with a dash as an option, so an address of that shape would not be
// taken as an address. urlHostOption is the same problem one step later, when the host name is
// handed to ssh.
inline constexpr std::string_view urlOption = "会被 git 当作选项";
inline constexpr std::string_view urlCommand = "这种传输方式会运行命令";
inline constexpr std::string_view urlScheme = "不支持的协议";
inline constexpr std::string_view urlHostOption = "主机名会被 ssh 当作选项";
inline constexpr std::string_view mfTooLarge = "清单过大";
inline std::string noSuchProject(std::string_view name) {
    return "没有该项目: " + std::string(name);
}
inline std::string askProjectAfter(std::string_view option) {
    return "请在 " + std::string(option) + " 之后提供项目名";
}

// Reports that the exported addresses differ from those in the repositories: whoever imports them
// has to supply the credentials anew. projects is a finished list, joined by the caller.
inline std::string mfCredentialsDropped(std::string_view projects) {
    return "这些项目的地址中有密码、http(s) 用户名或查询部分，导出时已去掉: " + std::string(projects);
}
// Each pair is written as project/tag, because the same tag can be refused for several projects.
// Export leaves these out since import would reject the names.
inline std::string mfTagsLeftOut(std::string_view pairs) {
    return "这些 tag 的名字 import 不接受，导出时已略去 (项目/tag): " + std::string(pairs);
}
inline std::string mfNoWorkTree(std::string_view project) {
    return std::string(project) + ": 不是 git 工作区，只导出名字和 tag";
}
inline std::string mfGitFailed(std::string_view project, std::string_view why) {
    return std::string(project) + ": git 出错: " + std::string(why);
}
inline std::string mfNameNotUtf8(std::string_view project) {
    return "项目名不是 UTF-8，import 读不回来，未导出: " + std::string(project);
}
inline std::string mfExportNoRemote(std::string_view project) {
    return std::string(project) + ": 没有 remote，另一台机器无法克隆它";
}
inline std::string mfBranchOnNoRemote(std::string_view project, std::string_view branch) {
    return std::string(project) + ": 分支 " + std::string(branch) +
           " 不在任何 remote 上，另一台机器检出不了";
}
// Four views in a row: project, branch, the remote that has the branch, and the remote import
// clones from. With "fork" and "origin" as the last two, it says that the branch is only on fork
// while the clone comes from origin, so the branch cannot be checked out.
inline std::string mfBranchOnlyOn(std::string_view project, std::string_view branch,
                                  std::string_view remote, std::string_view cloned) {
    return std::string(project) + ": 分支 " + std::string(branch) + " 只在 remote " +
           std::string(remote) + " 上，import 从 " + std::string(cloned) + " 克隆，检出不了";
}
inline std::string mfNotBoolean(std::string_view key) {
    return std::string(key) + " 应是 true 或 false";
}
inline constexpr std::string_view importUsage = "用法: zv import 清单文件（- 为标准输入） [--dry-run] [--verbose]";
inline std::string mfCannotRead(std::string_view file, std::string_view why) {
    return "无法读取清单 " + std::string(file) + ": " + std::string(why);
}
inline constexpr std::string_view mfCloning = "正在克隆: ";
inline constexpr std::string_view mfCloned = "已克隆";
inline constexpr std::string_view mfPresent = "已存在";
inline constexpr std::string_view mfNoOrigin = "清单中没有 remote，无法克隆";
// here is the address in the existing project and there the one in the manifest. The text says
// that the project was left unchanged, so it does not suit a remote that has been rewritten.
inline std::string mfClash(std::string_view project, std::string_view remote,
                           std::string_view here, std::string_view there) {
    return std::string(project) + ": remote " + std::string(remote) + " 的地址是 " +
           std::string(here) + "，清单中是 " + std::string(there) + "，未改动该项目";
}
inline constexpr std::string_view mfClashes = "冲突（未改动）:";
// This and the next five are headings that sort failures by what the user has to do; the bracketed
// parts give the remedy, and mfCauseOther has none to offer.
inline constexpr std::string_view mfCauseHostKey =
    "ssh 主机密钥未知（先用 ssh 连接一次该主机并确认密钥）:";
inline constexpr std::string_view mfCauseCredentials =
    "需要凭据（配置 ssh 密钥或凭据助手后再运行 zv import）:";
inline constexpr std::string_view mfCauseMissing = "仓库不存在或无权访问（检查清单中的地址）:";
inline constexpr std::string_view mfCauseStalled = "长时间没有进展（检查网络后再运行 zv import）:";
inline constexpr std::string_view mfCauseBusy = "正在被另一个 zv 克隆（它结束后再运行 zv import）:";
inline constexpr std::string_view mfCauseOther = "其它:";
inline constexpr std::string_view mfAfterClone = "克隆后的步骤失败:";
inline constexpr std::string_view mfNotInManifest = "不在清单中:";
// first holds the names to show, already joined, and count is the full number. more adds the
// ellipsis and the hint about --verbose, so it should be true just when first leaves names out.
inline std::string mfNotInManifestCount(size_t count, std::string_view first, bool more) {
    return "不在清单中的项目 " + std::to_string(count) + " 个: " + std::string(first) +
           (more ? " …（--verbose 列出全部）" : "");
}
// The pieces of the one line a project gets from import: `done` for what
// was done, else (--dry-run) what would be.
inline std::string mfWillClone(std::string_view url) { return "会克隆 " + std::string(url); }
// Has no done form, like mfWillClone and mfCheckOutBranch: the wording is in the future, so it
// suits a dry run and would be wrong after the fact.
inline std::string mfAddRemote(std::string_view remote, std::string_view url) {
    return "会添加 remote " + std::string(remote) + " " + std::string(url);
}
inline std::string mfCheckOutBranch(std::string_view branch) {
    return "会检出分支 " + std::string(branch);
}
inline constexpr std::string_view mfCheckOutSubmodules = "会检出子模块";
inline std::string mfAddShortcut(bool done) { return done ? "加上了快捷方式" : "会加上快捷方式"; }
// The brackets around the conditional are needed because + binds tighter than ?:. Without them the
// tags would be appended to the second wording only, and a finished import would lose them.
inline std::string mfAddTags(bool done, std::string_view tags) {
    return (done ? "加上了 tag: " : "会加上 tag: ") + std::string(tags);
}
inline std::string mfRemember(bool done, std::string_view editor) {
    return (done ? "记住了编辑器 " : "会记住编辑器 ") + std::string(editor);
}
inline std::string mfNoLocalBranch(std::string_view branch) {
    return "没有本地分支 " + std::string(branch) + "（清单中的分支）";
}
// The failed checkout also cost the clone, which has been deleted by the time this is printed, so
// a further import starts that project afresh.
inline std::string mfCheckoutFailed(std::string_view branch, std::string_view why) {
    return "检出分支 " + std::string(branch) + " 失败，克隆已删除: " + std::string(why);
}
// Keeps the project's own line short and points to the details printed later, so it depends on
// those groups following the project lines. mfClashSeeBelow does the same for conflicting remotes.
inline constexpr std::string_view mfFailedSeeBelow = "失败（原因见下）";
inline constexpr std::string_view mfClashSeeBelow = "未改动（remote 冲突，见下）";
inline std::string mfWouldNotClone(std::string_view why) { return "不会克隆: " + std::string(why); }
// An editor entry that is not a known editor name would be an arbitrary program run on the project
// folder. The manifest may come from elsewhere, so such entries are listed, one per
// mfProgramNotRemembered line, instead of being stored.
inline constexpr std::string_view mfProgramsNotRemembered =
    "这些 editor 不是编辑器名，未记住（zv 会在项目文件夹上运行它们）:";
inline std::string mfProgramNotRemembered(std::string_view project, std::string_view program) {
    return std::string(project) + ": " + std::string(program);
}
// Here failed and clashes are separate counts, and the order is total, cloned, failed, clashes:
// mfSummary(12, 9, 2, 1). Projects already present have no count of their own, so the last three
// need not add up to the first.
inline std::string mfSummary(size_t projects, size_t cloned, size_t failed, size_t clashes) {
    return "共 " + std::to_string(projects) + " 个项目, 克隆 " + std::to_string(cloned) +
           " 个, " + std::to_string(failed) + " 个失败, " + std::to_string(clashes) + " 个冲突";
}

}  // namespace zv::app::text
