// zv rm's judgement of a project: every reason its folder must not be
// removed, as values (src/git/git_local_work.h), for the command to say
// and for tests to check.
#pragma once

#include <string>
#include <vector>

#include "cfg/settings.h"
#include "git/git_local_work.h"
#include "space/space.h"

namespace zv::app {

// Why the project's folder must stay: the judge's reasons for it and for
// every repository below it, the other projects that borrow its objects,
// a file system mounted in it. None when it may go.
std::vector<Reason> removalReasons(const cfg::BatchSettings& settings, const Result<GitRunner>& git,
                                   const SpaceModel& space, const std::string& name, bool offline);

}  // namespace zv::app
