#pragma once

// The web API answers of an engine login with nothing to synchronise: the login answer names the pipeline
// server, the sync check gives no sequences and every sync path answers one empty page that is the last.

#include "webapipeer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tivora::peers {

// {"dataList": [], "maxSequence": 0, "maxSyncId": 0, "isCompleted": true}
WebAnswer lastEmptyPage();
// A page of a sync list: the entries, the sequence the next request asks from, and whether the list ends here.
WebAnswer syncPage(const Json::Value &entries, std::int64_t maxSequence, bool completed = true);

// The login answer: data {"pipelineHost": host, "pipelinePort": port}.
WebAnswer loginAnswer(const std::string &pipelineHost, int pipelinePort);

// The paths the login synchronisation pages, each answered with lastEmptyPage().
const std::vector<std::string> &loginSyncPaths();

// Scripts the login, the logout, the sync check and every sync path.
void scriptLoginRoad(WebApiPeer &web, const std::string &pipelineHost, int pipelinePort);

} // namespace tivora::peers
