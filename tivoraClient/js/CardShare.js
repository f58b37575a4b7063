.pragma library
.import "Units.js" as Units

// Every place that shares or forwards a user's card opens the forward dialog this way: the card goes to the
// chosen conversations through the card sending (the dialog's operation type 1), shown under nameOrRemark.
var cardOperation = 1

function open(who, parent, title, userId, nameOrRemark, photo) {
    return Units.create(who, "qrc:/panels/message/ForwardSelectDialog.qml", parent,
                        {"titleText": title, "operationType": cardOperation, "toUserId": String(userId || ""),
                         "userNameOrRemark": String(nameOrRemark || ""), "userPhoto": String(photo || "")})
}
