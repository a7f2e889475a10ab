/**
 * The channel-management requests that the details panel and the create
 * dialog send: the chat client's channel operations, plus leaving, removing a
 * member and the workspace's member list from the workspace API.
 */
import { BASE_API_URL } from "../../service/endpoints";
import { requestEmpty, requestJson } from "../../service/request";
import { buildUrl } from "../../service/url";
import { chatApiClient, type ChatApiClient } from "../chat-api/client";
import type { Channel } from "../chat-api/wire";
import { readMembers, type ChannelMember } from "./channel-model";

export interface ChannelsApi {
  createChannel(token: string, body: { name: string; description: string | null; isPublic: boolean; orgId: string }): Promise<{ channel: Channel }>;
  listMembers(token: string, channelId: string): Promise<ChannelMember[]>;
  queryPresence(token: string, userIds: string[]): Promise<unknown[]>;
  invite(token: string, channelId: string, userId: string): Promise<void>;
  update(token: string, channelId: string, body: { name: string } | { description: string | null }): Promise<void>;
  remove(token: string, channelId: string): Promise<void>;
  removeMember(token: string, channelId: string, userId: string): Promise<void>;
  leave(token: string, channelId: string): Promise<void>;
  workspaceMembers(token: string, orgId: string): Promise<ChannelMember[]>;
}

export function createChannelsApi(client: ChatApiClient = chatApiClient, workspaceBase: string = BASE_API_URL): ChannelsApi {
  return {
    createChannel: (token, body) => client.createChannel(token, body),
    listMembers: async (token, channelId) => readMembers(await client.listChannelMembers(token, channelId)),
    queryPresence: async (token, userIds) => {
      const answer = await client.queryPresence(token, userIds);
      return Array.isArray(answer.users) ? answer.users : [];
    },
    invite: async (token, channelId, userId) => {
      await client.inviteChannelMember(token, channelId, { userId });
    },
    update: async (token, channelId, body) => {
      await client.updateChannel(token, channelId, body);
    },
    remove: (token, channelId) => client.deleteChannel(token, channelId),
    removeMember: (token, channelId, userId) =>
      requestEmpty(client.buildChatUrl(["channels", channelId, "members", userId]), { token, method: "DELETE", fallbackError: "Failed to remove member" }),
    leave: (token, channelId) =>
      requestEmpty(client.buildChatUrl(["channels", channelId, "leave"]), { token, method: "POST", fallbackError: "Failed to leave channel" }),
    workspaceMembers: async (token, orgId) =>
      readMembers(await requestJson<unknown>(buildUrl(workspaceBase, "orgs", orgId, "members"), { token, fallbackError: "Failed to fetch org members" })),
  };
}

export const channelsApi = createChannelsApi();
