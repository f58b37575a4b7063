.pragma library

// Group roles on the pages. The services give the engine's roles (1 member, 2 administrator, 3 owner; 0 no
// longer a member); the QML enumeration GroupUserPower numbers the owner 2 and the administrator 3. Every page
// that compares a role with GroupUserPower maps it here first, so that owner-only and administrator-only
// actions reach the right people.

// GroupUserPower values, as the enumeration gives them.
var NO_MEMBER = 0
var MEMBER = 1
var OWNER = 2
var ADMIN = 3

// The GroupUserPower value of an engine role (a number or its text); 0 for anything else.
function toUserPower(role) {
    switch (Number(role)) {
    case 1:
        return MEMBER
    case 2:
        return ADMIN
    case 3:
        return OWNER
    default:
        return NO_MEMBER
    }
}

function isOwner(role) {
    return toUserPower(role) === OWNER
}

function isAdmin(role) {
    return toUserPower(role) === ADMIN
}

// The owner or an administrator.
function isManager(role) {
    return isOwner(role) || isAdmin(role)
}
