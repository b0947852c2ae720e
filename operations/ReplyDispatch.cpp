#include "operations/ReplyDispatch.h"

#include "operations/AppContext.h"

namespace kelvor::ops {

// Placeholder until the reply handlers exist: replies on a connected channel are not
// examined yet.
void DispatchReply(AppContext&, link::ChannelSession&) {}

}  // namespace kelvor::ops
