pragma Singleton
import QtQuick 2.12

// The built-in emoji, in their fixed order: row i is the emoji whose code in message text and in the input
// box is "[" + emojiNames[i] + "]".
QtObject {
    readonly property var emojiNames: [
        "可爱", "winking", "色", "惊呆", "酷", "大哥大", "害羞", "困", "快哭了", "生气",
        "调皮", "呲牙", "抓狂", "晕", "嘘", "猥琐", "可怜", "胜利", "飞吻", "撇嘴",
        "抠鼻", "惊恐", "保佑", "欢迎", "好奇", "奋斗", "鄙视", "呵呵", "大哭", "大赞",
        "亲亲", "吃惊", "傲慢", "奸笑", "饥饿", "大笑", "委屈", "吐血", "吐", "偷笑",
        "微笑", "偷看", "敲打", "流鼻血", "生病", "难过", "流汗", "吃瓜", "思考", "石化",
        "住口", "猪头", "皱眉", "笑出泪", "小刀", "泪崩", "无奈", "感冒", "裂开", "哇",
        "再见", "看戏", "捂脸笑", "送花", "尴尬", "OK", "Emmm", "嘿哈", "笑哭", "打脸",
        "机智", "666", "强", "弱", "OK手", "加1", "合作", "鼓掌", "勾引", "比心",
        "向上", "耶", "拥抱", "心碎", "爱心", "红包", "庆祝", "礼物", "凋谢", "玫瑰",
        "啤酒", "咖啡", "蛋糕", "西瓜", "太阳", "夜晚", "香吻", "菜刀", "炸弹", "大便"
    ]

    // The file stem of each emoji, row by row ("weixiao" for "微笑"): its picture is "images/emojis/<stem>.png".
    readonly property var emojiPortraits: [
        "keai", "winking", "se", "jingdai", "ku", "dageda", "haixiu", "kun", "kuaikule", "shengqi",
        "tiaopi", "ciya", "zhuakuang", "yun", "xu", "weisuo", "kelian", "shengli", "feiwen", "piezui",
        "koubi", "jingkong", "baoyou", "huanying", "haoqi", "fendou", "bishi", "hehe", "daku", "dazan",
        "qinqin", "chijing", "aoman", "jianxiao", "jie", "daxiao", "weiqu", "tuxie", "tu", "touxiao",
        "weixiao", "toukan", "qiaoda", "liubixie", "shengbing", "nanguo", "liuhan", "chigua", "sikao", "shihua",
        "zhukou", "zhutou", "zhoumei", "xiaochulei", "xiaodao", "leibeng", "wunai", "ganmao", "liekai", "wa",
        "zaijian", "kanxi", "wulianxiao", "songhua", "ganga", "OK", "Emmm", "heiha", "xiaoku", "dalian",
        "jizhi", "666", "qiang", "ruo", "OKshou", "jia1", "hezuo", "guzhang", "gouyin", "bixin",
        "xiangshang", "ye", "yongbao", "xinsui", "aixin", "hongbao", "qingzhu", "liwu", "diaoxie", "meigui",
        "pijiu", "kafei", "dangao", "xigua", "taiyang", "yewan", "xiangwen", "caidao", "zhadan", "dabian"
    ]

    // The code of row index, or "" outside the table.
    function emojiCode(index) {
        return index >= 0 && index < emojiNames.length ? "[" + emojiNames[index] + "]" : ""
    }

    // The row of a code such as "[微笑]", or -1 when it is no built-in emoji.
    function indexOfCode(code) {
        if (code.length < 3 || code.charAt(0) !== "[" || code.charAt(code.length - 1) !== "]")
            return -1
        return emojiNames.indexOf(code.substring(1, code.length - 1))
    }
}
