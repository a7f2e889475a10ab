/**
 * Posts in Chromium against the real service, with two members: the demo user
 * writes a post and comments on it; both windows show the comment count and
 * the commenter on the post's card. Only the author gets the post's menu: the
 * other member's window has none, and the service refuses that member's edit
 * sent straight from their window. The author edits (the post reads as edited
 * for both) and deletes it after confirmation.
 */
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startTwoMembers, type ApiSession, type TwoMembers } from "./support/chat-session";
import { startE2eService, type E2eService } from "./support/service";

/** The page and the service share two busy cores with other suites: give changes time to show. */
const SLOW = { timeout: 15_000 };

let service: E2eService;
let members: TwoMembers | undefined;
let demo: ApiSession;
let sam: ApiSession;
let demoPage: Page;
let samPage: Page;
let postId = "";

interface ServicePost {
  id: string;
  title: string;
  content: string;
  created_at: string;
  updated_at: string;
  comment_count: number;
}

/** Opens the home view's Posts tab, which fetches the list afresh. */
async function openPostsTab(page: Page): Promise<void> {
  await page.goto(`${service.uiUrl}/?view=home`);
  await page.getByRole("tab", { name: /^Posts/ }).click();
  await page.getByRole("heading", { name: "Posts", exact: true }).waitFor(SLOW);
}

const card = (page: Page) => page.locator(`[data-post-card="${postId}"]`);

async function initialsOf(session: ApiSession): Promise<string> {
  const { user } = await service.api<{ user: { first_name: string; last_name: string } }>("/auth/me", { token: session.token });
  const initials = ((user.first_name.trim()[0] ?? "") + (user.last_name.trim()[0] ?? "")).toUpperCase();
  expect(initials).not.toBe("");
  return initials;
}

async function servicePosts(session: ApiSession): Promise<ServicePost[]> {
  return (await service.api<{ posts: ServicePost[] }>("/posts", { token: session.token })).posts;
}

beforeAll(async () => {
  service = await startE2eService();
  members = await startTwoMembers(service, { signIn: "token", viewport: { width: 1280, height: 900 } });
  ({ demo: demoPage, sam: samPage, demoApi: demo, samApi: sam } = members);
});

afterAll(async () => {
  await members?.close();
  await service?.stop();
  expect(members?.pageErrors).toEqual([]);
});

describe("posts between two members", () => {
  it("a post with a comment shows the count and the commenter for both", async () => {
    await openPostsTab(demoPage);
    await demoPage.getByText("No posts yet").waitFor(SLOW);
    await demoPage.getByRole("button", { name: "New Post" }).click();
    const dialog = demoPage.getByRole("dialog", { name: "Create New Post" });
    await dialog.waitFor();
    const create = dialog.getByRole("button", { name: "Create Post" });
    const title = dialog.getByPlaceholder("Enter post title...");
    await expect.poll(() => title.evaluate((el) => el === document.activeElement), SLOW).toBe(true);

    // A title of spaces only keeps the button off, content or not.
    await title.fill("   ");
    const content = dialog.getByRole("textbox", { name: "Content" });
    await content.click();
    await content.pressSequentially("We ship on Friday.");
    expect(await create.isDisabled()).toBe(true);
    await title.fill("Launch notes");
    await dialog.getByRole("button", { name: "Bold" }).click();
    await content.pressSequentially(" Bold words");
    expect(await dialog.getByRole("button", { name: "Bold" }).getAttribute("aria-pressed")).toBe("true");
    await create.click();
    await dialog.waitFor({ state: "detached", ...SLOW });

    const [stored] = await servicePosts(demo);
    expect(stored?.title).toBe("Launch notes");
    expect(stored?.content).toContain("<strong>");
    postId = stored?.id ?? "";
    await card(demoPage).waitFor(SLOW);
    expect(await card(demoPage).textContent()).toContain("We ship on Friday.");
    expect(await card(demoPage).locator("[data-comment-count]").count()).toBe(0);

    // The author comments on the open post.
    await card(demoPage).click();
    const screen = demoPage.locator(`[data-post-screen="${postId}"]`);
    await screen.getByRole("heading", { name: "Launch notes" }).waitFor(SLOW);
    await screen.getByText("No comments yet. Be the first to comment!").waitFor(SLOW);
    const field = screen.getByPlaceholder("Add a comment...");
    await field.fill("Looks good to me");
    await field.press("Enter");
    await screen.getByText("Looks good to me").waitFor(SLOW);
    await screen.getByRole("heading", { name: "Comments (1)" }).waitFor();
    expect(await field.inputValue()).toBe("");

    // Back on the list the card counts it, and a fresh list from the service does too.
    await screen.getByRole("button", { name: "Back to Posts" }).click();
    const demoInitials = await initialsOf(demo);
    for (const page of [demoPage, samPage]) {
      if (page === samPage) await openPostsTab(samPage);
      const count = card(page).locator("[data-comment-count]");
      await count.waitFor(SLOW);
      expect(await count.getAttribute("data-comment-count")).toBe("1");
      expect((await count.textContent())?.replace(/\s+/g, "")).toBe(`${demoInitials}1`);
    }
    expect(await samPage.getByRole("tab", { name: /^Posts/ }).textContent()).toBe("Posts 1");
  });

  it("the other member gets no menus, and an edit sent from their window is refused", async () => {
    await card(samPage).click();
    const screen = samPage.locator(`[data-post-screen="${postId}"]`);
    await screen.getByText("Looks good to me").waitFor(SLOW);
    expect(await screen.getByRole("button", { name: "Post actions" }).count()).toBe(0);
    expect(await screen.getByRole("button", { name: "Comment actions" }).count()).toBe(0);

    const answer = await samPage.evaluate(
      async ({ apiUrl, id }) => {
        const response = await fetch(`${apiUrl}/posts/${id}`, {
          method: "PUT",
          headers: { Authorization: `Bearer ${localStorage.getItem("token") ?? ""}`, "Content-Type": "application/json" },
          body: JSON.stringify({ title: "Taken over", content: "<p>mine now</p>" }),
        });
        return { status: response.status, body: (await response.json()) as { error?: string } };
      },
      { apiUrl: service.apiUrl, id: postId },
    );
    expect(answer).toEqual({ status: 403, body: { error: "Only the author can edit this post" } });
    const [stored] = await servicePosts(sam);
    expect(stored?.title).toBe("Launch notes");
    expect(stored?.updated_at).toBe(stored?.created_at);
  });

  it("the author edits the post, which reads as edited for both, and deletes it after confirmation", async () => {
    await card(demoPage).click();
    const screen = demoPage.locator(`[data-post-screen="${postId}"]`);
    await screen.getByRole("button", { name: "Post actions" }).click();
    await demoPage.getByRole("menuitem", { name: "Edit Post" }).click();
    const dialog = demoPage.getByRole("dialog", { name: "Edit Post" });
    const title = dialog.getByPlaceholder("Enter post title...");
    expect(await title.inputValue()).toBe("Launch notes");
    await title.fill("Launch notes, final");
    await dialog.getByRole("button", { name: "Save Changes" }).click();
    await dialog.waitFor({ state: "detached", ...SLOW });
    await screen.getByRole("heading", { name: "Launch notes, final" }).waitFor(SLOW);
    await screen.getByText("• edited").waitFor();

    await screen.getByRole("button", { name: "Back to Posts" }).click();
    await card(demoPage).getByText("edited", { exact: true }).waitFor(SLOW);
    await samPage.locator(`[data-post-screen="${postId}"]`).getByRole("button", { name: "Back to Posts" }).click();
    await openPostsTab(samPage);
    await card(samPage).getByText("Launch notes, final").waitFor(SLOW);
    await card(samPage).getByText("edited", { exact: true }).waitFor();

    // The author's own comment: edited in place, then deleted without a question.
    await card(demoPage).click();
    const commentId = await screen.locator("[data-comment]").filter({ hasText: "Looks good to me" }).getAttribute("data-comment", SLOW);
    const comment = screen.locator(`[data-comment="${commentId}"]`);
    await comment.getByRole("button", { name: "Comment actions" }).click();
    await demoPage.getByRole("menuitem", { name: "Edit" }).click();
    const field = comment.getByRole("textbox", { name: "Edit comment" });
    await field.fill("   ");
    expect(await comment.getByRole("button", { name: "Save" }).isDisabled()).toBe(true);
    await field.fill("Looks great");
    await comment.getByRole("button", { name: "Save" }).click();
    await field.waitFor({ state: "detached", ...SLOW });
    await comment.getByText("• edited").waitFor(SLOW);
    const [stored] = await service.api<{ comments: { content: string }[] }>(`/posts/${postId}/comments`, { token: sam.token }).then((r) => r.comments);
    expect(stored?.content).toBe("Looks great");
    await screen.locator("[data-comment]").getByRole("button", { name: "Comment actions" }).click();
    await demoPage.getByRole("menuitem", { name: "Delete" }).click();
    await screen.getByText("No comments yet. Be the first to comment!").waitFor(SLOW);

    await screen.getByRole("button", { name: "Post actions" }).click();
    await demoPage.getByRole("menuitem", { name: "Delete Post" }).click();
    const confirm = demoPage.getByRole("dialog", { name: "Delete Post?" });
    await confirm.getByText("This action cannot be undone. This will permanently delete the post and all its comments.").waitFor();
    await confirm.getByRole("button", { name: "Delete" }).click();
    await demoPage.getByText("No posts yet").waitFor(SLOW);
    expect(await servicePosts(demo)).toEqual([]);
  });
});
