// The link status list: one item per variable link that the link report pass
// met, read by the link-report requests.
#pragma once

// Frees the list at the end of a link-report run.
//
// First form: the report pass fills no list yet, so there is nothing to free.
void FreeLinkStatusList();
